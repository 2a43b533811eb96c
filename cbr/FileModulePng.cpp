/*
 * Recognizes PNG images by their eight-byte signature and measures them by walking the chunk chain
 * from just after it until the IEND chunk.
 */
#include "cbr/FileModulePng.h"

#include <cstring>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Each chunk: 32-bit big-endian data length, type, data, CRC.
constexpr uint64_t kChunkOverhead = 12;
}  // namespace

bool FileModulePng::check(const uint8_t* data, size_t length) {
  return length >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

bool FileModulePng::analyze(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  uint64_t pos = sizeof kSignature;
  // Hops from chunk to chunk by each stated data length; a read that fails before IEND is found
  // rejects the file.
  for (;;) {
    uint8_t head[8];
    if (!source.read(pos, head, sizeof head)) return false;
    if (std::memcmp(head + 4, "IEND", 4) == 0) break;
    pos += be32(ConstArray(head, sizeof head), 0) + kChunkOverhead;
  }
  // IEND is counted with no data: IEND found at 1000 gives a size of 1012.
  const uint64_t size = pos + kChunkOverhead;
  if (size > reader.size()) return false;
  file.reset();
  file.size = size;
  file.setType("png");
  return true;
}

}  // namespace cbr
