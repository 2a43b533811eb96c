// The GPT partition entry array: its CRC, the entries in use and what is
// wrong with each.
#include "ondisk/gpt/Gpt.h"
#include "ondisk/ntfs/NtfsFileName.h"

namespace {

constexpr uint32_t kTypeAt = 0;
constexpr uint32_t kUniqueAt = 16;
constexpr uint32_t kFirstLbaAt = 32;
constexpr uint32_t kLastLbaAt = 40;
constexpr uint32_t kAttributesAt = 48;
constexpr uint32_t kNameAt = 56;

// Only the first 128 bytes of an entry are read, and the 36-unit name at byte 56 ends exactly
// there. The name stops at the first zero unit, or after all 36 units if none is zero.
GptEntry decodeEntry(ConstArray bytes, uint32_t index) {
  GptEntry e;
  e.index = index;
  bytes.copyTo(kTypeAt, e.type.bytes.data(), 16);
  bytes.copyTo(kUniqueAt, e.unique.bytes.data(), 16);
  e.firstLba = bytes.u64(kFirstLbaAt);
  e.lastLba = bytes.u64(kLastLbaAt);
  e.attributes = bytes.u64(kAttributesAt);
  ConstArray name = bytes.sub(kNameAt, ondisk::kGptEntryNameUnits * 2);
  uint32_t units = 0;
  while (units < ondisk::kGptEntryNameUnits && name.u16(units * 2) != 0) ++units;
  e.name = ntfs::utf16leToUtf8(name.sub(0, units * 2));
  return e;
}

void checkProblems(std::vector<GptEntry>& entries, const GptHeader& header, uint64_t diskSectors) {
  for (GptEntry& e : entries) {
    if (e.lastLba < e.firstLba) e.problems |= kGptEntryReversed;
    if (e.firstLba < header.firstUsableLba || e.lastLba > header.lastUsableLba)
      e.problems |= kGptEntryOutsideUsable;
    // diskSectors is a count, so the last sector of the disk is diskSectors - 1.
    if (e.lastLba >= diskSectors || e.firstLba >= diskSectors) e.problems |= kGptEntryPastDisk;
  }
  // A table holds a few hundred entries at most (the array is bounded), so
  // comparing every pair is cheap.
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t j = 0; j < entries.size(); ++j) {
      // Reversed entries have no real range, so they are skipped on both sides. Ranges are
      // inclusive: [34,100] and [100,200] overlap at sector 100. Each pair is visited in both
      // orders, so both entries get the flag, and overlapsWith keeps the first partner in index
      // order.
      if (i == j || (entries[i].problems & kGptEntryReversed) || (entries[j].problems & kGptEntryReversed)) continue;
      if (entries[i].firstLba <= entries[j].lastLba && entries[j].firstLba <= entries[i].lastLba) {
        if (!(entries[i].problems & kGptEntryOverlaps)) entries[i].overlapsWith = entries[j].index;
        entries[i].problems |= kGptEntryOverlaps;
      }
    }
  }
}

}  // namespace

bool gptEntriesCrcMatches(const GptHeader& header, ConstArray bytes) {
  const uint64_t length = header.entriesBytes();
  // Checking against the buffer size first also keeps the length within the 32-bit cast below.
  if (length > bytes.size()) return false;
  return gptCrc32(bytes.sub(0, static_cast<uint32_t>(length))) == header.entriesCrc;
}

std::vector<GptEntry> decodeGptEntries(const GptHeader& header, ConstArray bytes, uint64_t diskSectors) {
  std::vector<GptEntry> entries;
  // An entry size below 128 gives no entries, which also keeps the division below away from zero.
  if (header.entrySize < ondisk::kGptEntryUnit) return entries;
  const uint64_t whole = bytes.size() / header.entrySize;
  const uint64_t count = std::min<uint64_t>(header.entryCount, whole);
  for (uint64_t i = 0; i < count; ++i) {
    ConstArray raw = bytes.sub(static_cast<uint32_t>(i * header.entrySize), ondisk::kGptEntryUnit);
    GptEntry e = decodeEntry(raw, static_cast<uint32_t>(i));
    // Unused entries are dropped before checkProblems, so they never count as overlaps. index
    // keeps each entry's position in the array, so the kept indices can have gaps.
    if (!e.type.isZero()) entries.push_back(std::move(e));
  }
  checkProblems(entries, header, diskSectors);
  return entries;
}
