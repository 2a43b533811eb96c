#pragma once
// LZNT1, the chunk format inside NTFS compression units. Both buffers belong
// to the caller; the output view bounds everything written.
#include <cstdint>

#include "main/Array.h"

namespace ntfs {

// Decompresses chunks from `input` at `inPos` into `output` at `outPos` until
// an end header. Both positions are left where decompression got to, also on
// failure, so the caller can report them and keep what was produced.
bool decompress(Array output, uint32_t& outPos, ConstArray input, uint32_t& inPos);

// One compressed chunk (header already taken off). `consumed` counts its bytes used.
bool decompressChunk(Array output, uint32_t& outPos, ConstArray chunk, uint32_t& consumed);

}  // namespace ntfs
