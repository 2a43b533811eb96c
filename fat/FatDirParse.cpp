// Turning directory entries into tree entries: dots, sanity of cluster and
// size, long names read backwards from the short entry, short-name fallback.
#include <cstring>

#include "fat/FATDrive.h"
#include "ondisk/fat/DirEntryName.h"
#include "ondisk/fat/DirSector.h"
#include "main/SourceCharset.h"

namespace {

constexpr uint8_t kLongNameLast = 0x40;   // order byte: the entry that completes the name
constexpr uint8_t kLongNameOrder = 0x3F;  // order byte: sequence number
constexpr uint32_t kLongNameChecksum = 13;

bool nameIs(ConstArray entry, const char* name11) { return std::memcmp(entry.data(), name11, 11) == 0; }

bool isLongNameEntry(ConstArray entry) {
  return entry.u8(ondisk::kDirAttr) == ondisk::kAttrLongName && isValidDirEntry(entry, 0, sourceCodepage());
}

// Characters of one long-name entry up to its first 0.
void appendLongNameUnits(ConstArray entry, std::vector<uint16_t>& units) {
  static constexpr uint32_t kOffsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (uint32_t offset : kOffsets) {
    const uint16_t unit = entry.u16(offset);
    if (unit == 0) return;
    units.push_back(unit);
  }
}

// The long name in front of entry k, or empty when there is no complete one.
std::string collectLongName(DirEntryWindow window, uint64_t k, ConstArray shortEntry) {
  const bool deleted = shortEntry.u8(0) == ondisk::kDirEntryDeleted;
  const uint8_t checksum = fatShortNameChecksum(shortEntry);
  std::vector<uint16_t> units;
  bool complete = false;
  bool first = true;
  uint8_t deletedChecksum = 0;
  uint8_t expected = 1;
  window.setPosition(k);
  while (window.stepBack()) {
    ConstArray entry = window.atPosition();
    if (!isLongNameEntry(entry)) break;
    const uint8_t order = entry.u8(0);
    const uint8_t sum = entry.u8(kLongNameChecksum);
    if (deleted) {
      // The order byte is gone; entries of one name share the checksum.
      if (order != ondisk::kDirEntryDeleted || (!first && sum != deletedChecksum)) break;
      deletedChecksum = sum;
      first = false;
      appendLongNameUnits(entry, units);
      complete = true;
      continue;
    }
    if (order >= 0x80 || (order & kLongNameOrder) != expected || sum != checksum) break;
    appendLongNameUnits(entry, units);
    if (order & kLongNameLast) {
      complete = true;
      break;
    }
    ++expected;
  }
  return complete ? fatUtf16ToUtf8(units) : std::string();
}

}  // namespace

bool FATDrive::entryToElem(const DirEntryWindow& window, uint64_t k, uint64_t baseIndex, bool forceDeleted,
                           tree::Elem& out) const {
  ConstArray entry = window.entry(k);
  const uint8_t attr = entry.u8(ondisk::kDirAttr);
  const uint64_t size = entry.u32(ondisk::kDirSize);
  const uint32_t cluster = ondisk::dirEntryFirstCluster(entry);
  if (attr & ondisk::kAttrDirectory) {
    if (size != 0 || !isValidCluster(cluster)) return false;
  } else if (size > 0) {
    // A size beyond the data area is damage to the entry, not proof that it
    // is none: the file stays listed, and its chain check marks it invalid.
    if (cluster != 0 && !isValidCluster(cluster)) return false;
  } else if (cluster != 0) {
    return false;
  }
  const bool deleted = entry.u8(0) == ondisk::kDirEntryDeleted;
  std::string name = collectLongName(window, k, entry);
  if (name.empty()) name = fatShortName(entry, true);
  out = tree::Elem(std::move(name), cluster, baseIndex + k, size, dosTimeToSeconds(entry));
  out.set(tree::Elem::DIRECTORY, attr & ondisk::kAttrDirectory);
  out.set(tree::Elem::SYSTEM, attr & ondisk::kAttrSystem);
  out.set(tree::Elem::DELETED, deleted || forceDeleted);
  return true;
}

bool FATDrive::parseDirectoryEntries(const DirEntryWindow& window, uint64_t baseIndex, bool requireDot,
                                     bool rejectDot, bool forceDeleted, tree::Node& list,
                                     DirParseResult& result) const {
  result = DirParseResult{};
  for (uint64_t k = 0; k < window.count(); ++k) {
    ConstArray entry = window.entry(k);
    if (entry.u8(0) == ondisk::kDirEntryFree) {
      result.clean = false;  // later entries are still examined
      continue;
    }
    if (k == 0) {
      if (nameIs(entry, ".          ")) {
        if (rejectDot) return false;
        continue;
      }
      if (requireDot) return false;
    }
    if (k == 1) {
      if (nameIs(entry, "..         ")) {
        result.hasDotDot = true;
        result.dotDotCluster = ondisk::dirEntryFirstCluster(entry);
        if (rejectDot) return false;
        continue;
      }
      if (requireDot) return false;
    }
    if (!isValidDirEntry(entry, 0, sourceCodepage())) {
      result.clean = false;
      continue;
    }
    if (entry.u8(ondisk::kDirAttr) == ondisk::kAttrLongName) continue;  // read with the entry it precedes
    // The volume label sits among the root's entries but is no file: listing
    // it would recover an empty file named after the volume.
    if ((entry.u8(ondisk::kDirAttr) & (ondisk::kAttrVolumeLabel | ondisk::kAttrDirectory)) == ondisk::kAttrVolumeLabel) continue;
    tree::Elem elem;
    if (!entryToElem(window, k, baseIndex, forceDeleted, elem)) {
      result.clean = false;
      continue;
    }
    // Listed, yet still no sign of a healthy listing.
    if (!elem.isDirectory() && elem.Size > dataBytes_) result.clean = false;
    list.Elems.push_back(std::move(elem));
  }
  return true;
}
