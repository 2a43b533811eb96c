// The GPT decoder over arbitrary bytes: the first sector as a header (and as a
// protective MBR), the rest as its entry array. Whatever a damaged disk holds,
// nothing may read out of bounds, throw or trip the sanitizers.
#include <cstdint>
#include <vector>

#include "ondisk/gpt/Gpt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kSectorSize + ondisk::kGptMaxEntriesBytes) return 0;
  ConstArray all(data, static_cast<uint32_t>(size));
  isProtectiveMbr(all);
  GptHeader header;
  const GptHeaderStatus status = decodeGptHeader(all, header);
  gptHeaderStatusText(status);
  if (size <= kSectorSize) return 0;
  ConstArray entries = all.sub(kSectorSize);
  gptEntriesCrcMatches(header, entries);
  // A damaged header's entries are what a view shows, so decode them too, from
  // a disk size taken from the header itself.
  const uint64_t diskSectors = header.alternateLba > header.myLba ? header.alternateLba + 1 : header.myLba + 1;
  for (const GptEntry& entry : decodeGptEntries(header, entries, diskSectors)) {
    entry.type.text();
    entry.sectors();
  }
  if (status == GptHeaderStatus::Sound) {
    std::vector<uint8_t> sector(kSectorSize);
    encodeGptHeader(otherGptCopy(header), Array(sector.data(), kSectorSize));
    GptHeader again;
    decodeGptHeader(ConstArray(sector.data(), kSectorSize), again);
    encodeProtectiveMbr(diskSectors, Array(sector.data(), kSectorSize));
  }
  return 0;
}
