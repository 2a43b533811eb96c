// The md superblock decoder over arbitrary bytes, as found at every place a
// superblock may sit on members of a few sizes: nothing may read out of
// bounds, throw or trip the sanitizers.
#include <cstdint>
#include <vector>

#include "ondisk/md/MdSuperblock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > ondisk::kMdSuperblockBytes) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  bytes.resize(ondisk::kMdSuperblockBytes);
  ConstArray view(bytes.data(), static_cast<uint32_t>(bytes.size()));
  for (uint64_t member : {uint64_t{8192}, uint64_t{1} << 20, (uint64_t{1} << 40) + 4096 * 3, UINT64_MAX}) {
    for (uint64_t offset : ondisk::mdSuperblockOffsets(member)) {
      if (auto sb = ondisk::decodeMdSuperblock(view, offset, member)) ondisk::mdVersionText(*sb);
    }
  }
  ondisk::decodeMdSuperblock(ConstArray(data, static_cast<uint32_t>(size)), 0, size);
  return 0;
}
