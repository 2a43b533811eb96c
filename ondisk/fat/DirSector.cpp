#include "ondisk/fat/DirSector.h"

#include <algorithm>
#include <cstring>

#include "ondisk/fat/DirName.h"
#include "ondisk/SectorLayout.h"

using namespace ondisk;

namespace {

constexpr uint32_t kMaxHour = 23;
constexpr uint32_t kMaxMinute = 59;
constexpr uint32_t kMaxTwoSeconds = 30;
constexpr uint32_t kMaxMonth = 12;
constexpr uint32_t kMaxDay = 31;
// A directory's size field, when set at all, counts whole sectors.
constexpr uint32_t kDirectorySizeUnit = 512;

constexpr char kDotName[] = ".          ";
constexpr char kDotDotName[] = "..         ";
constexpr uint32_t kShortNameLength = kDirNameLength + kDirExtLength;
static_assert(sizeof kDotName - 1 == kShortNameLength && sizeof kDotDotName - 1 == kShortNameLength);

ConstArray entryAt(ConstArray sector, uint32_t index) {
  return sector.sub(index * kDirEntrySize, kDirEntrySize);
}

bool hasName(ConstArray entry, const char* name) {
  return std::memcmp(entry.sub(kDirName, kShortNameLength).data(), name, kShortNameLength) == 0;
}

bool isValidTime(uint16_t time) {
  return (time >> 11) <= kMaxHour && ((time >> 5) & 0x3F) <= kMaxMinute && (time & 0x1F) <= kMaxTwoSeconds;
}

bool isValidDate(uint16_t date) {
  uint32_t month = (date >> 5) & 0x0F;
  uint32_t day = date & 0x1F;
  return month >= 1 && month <= kMaxMonth && day >= 1 && day <= kMaxDay;
}

// Every sector of free space ends here, so this runs over most of a disk:
// one bounds check and a library compare instead of a checked read per byte.
// The bytes are all zero when the first is and each equals the one after it.
bool isZeroFrom(ConstArray sector, uint32_t offset) {
  if (offset >= sector.size()) return true;
  const ConstArray rest = sector.sub(offset);
  return rest.u8(0) == 0 && std::memcmp(rest.data(), rest.data() + 1, rest.size() - 1) == 0;
}

// The entries from `first` to the end of the sector must read as one piece of
// a directory: used entries, then possibly free ones, with zeros after the end marker.
bool isEntryRun(ConstArray sector, uint32_t first, bool firstSector, uint32_t maxSize, uint32_t codePage) {
  uint32_t counted = 0;
  bool freeSeen = false;
  for (uint32_t i = first; i < kDirEntriesPerSector; ++i) {
    ConstArray entry = entryAt(sector, i);
    if (entry.u8(0) == kDirEntryFree) {
      if (entry.u8(1) == 0) {
        if (!isZeroFrom(sector, i * kDirEntrySize + 2)) return false;
        // A new subdirectory holds only "." and "..".
        return counted > 0 || (firstSector && i == first);
      }
      // A wiped entry: what follows must be free as well.
      freeSeen = true;
      continue;
    }
    if (freeSeen) return false;
    if (isValidDirEntry(entry, maxSize, codePage)) {
      ++counted;
    } else if (entry.u8(0) != kDirEntryDeleted) {
      return false;  // a deleted entry may hold anything; a used one may not
    }
  }
  return counted > 0;
}

uint32_t largestCluster(ConstArray sector, uint32_t first) {
  uint32_t largest = 0;
  for (uint32_t i = first; i < kDirEntriesPerSector; ++i) {
    ConstArray entry = entryAt(sector, i);
    if (entry.u8(0) == kDirEntryFree) break;
    if (entry.u8(kDirAttr) == kAttrLongName) continue;
    largest = std::max(largest, dirEntryFirstCluster(entry));
  }
  return largest;
}

}  // namespace

bool isValidDirEntry(ConstArray entry, uint32_t maxSize, uint32_t sourceCodePage) {
  if (entry.size() < kDirEntrySize) return false;
  uint8_t attr = entry.u8(kDirAttr);
  if (attr & kAttrUnused) return false;
  if (attr == kAttrLongName) return entry.u16(kDirClusterLow) == 0 && entry.u8(kDirReserved) == 0;
  uint32_t size = entry.u32(kDirSize);
  if ((attr & kAttrDirectory) && size % kDirectorySizeUnit != 0) return false;
  if (!isValidTime(entry.u16(kDirTime)) || !isValidDate(entry.u16(kDirDate))) return false;
  if (maxSize != 0 && size > maxSize) return false;
  return isValidEntryName(entry, sourceCodePage);
}

std::optional<DirSectorInfo> checkDirSector(ConstArray sector, uint32_t maxSize, uint32_t sourceCodePage) {
  if (sector.size() < kSectorSize) return std::nullopt;
  DirSectorInfo info;
  ConstArray dot = entryAt(sector, 0);
  ConstArray dotDot = entryAt(sector, 1);
  info.isFirst = hasName(dot, kDotName) && hasName(dotDot, kDotDotName);
  uint32_t first = 0;
  if (info.isFirst) {
    first = 2;
    info.dotCluster = dirEntryFirstCluster(dot);
    info.dotDotCluster = dirEntryFirstCluster(dotDot);  // 0 when the parent is the root
    if (info.dotCluster < 2) return std::nullopt;
  }
  if (!isEntryRun(sector, first, info.isFirst, maxSize, sourceCodePage)) return std::nullopt;
  info.isFull = entryAt(sector, kDirEntriesPerSector - 1).u8(0) != kDirEntryFree;
  info.maxCluster = largestCluster(sector, first);
  return info;
}
