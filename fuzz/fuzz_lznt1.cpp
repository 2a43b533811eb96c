// LZNT1 from arbitrary bytes into an output whose size the input picks.
#include <cstdint>
#include <vector>

#include "main/DebugLog.h"
#include "ondisk/ntfs/NtfsCompression.h"

using namespace ntfs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (selectDebugSink("null"), true);
  (void)quiet;
  if (size < 2 || size > 65536) return 0;
  // Up to one 64 KiB compression unit of output, exactly sized.
  uint32_t outputSize = (uint32_t{data[0]} << 8 | data[1]) + 1;
  std::vector<uint8_t> input(data + 2, data + size);
  std::vector<uint8_t> output(outputSize);
  uint32_t outPos = 0;
  uint32_t inPos = 0;
  decompress(Array(output.data(), outputSize), outPos, ConstArray(input.data(), static_cast<uint32_t>(input.size())),
             inPos);
  if (outPos > outputSize || inPos > input.size()) __builtin_trap();

  std::vector<uint8_t> chunkOut(4096);
  uint32_t chunkPos = 0;
  uint32_t consumed = 0;
  decompressChunk(Array(chunkOut.data(), 4096), chunkPos, ConstArray(input.data(), static_cast<uint32_t>(input.size())),
                  consumed);
  if (chunkPos > 4096 || consumed > input.size()) __builtin_trap();
  return 0;
}
