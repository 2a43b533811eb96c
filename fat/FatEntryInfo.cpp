// The directory entry behind a tree entry, located again on the volume and
// dumped field by field for the Properties text.
#include <cstdio>

#include "fat/FATDrive.h"
#include "ondisk/fat/DirEntryName.h"
#include "main/Intl.h"
#include "ondisk/fat/DirSector.h"

namespace {

constexpr uint64_t kFixedRootKey = 1;

const char* clusterKindName(ClusterKind kind) {
  switch (kind) {
    case FREE_CLUSTER: return "FREE_CLUSTER";
    case RESERVED_CLUSTER: return "RESERVED_CLUSTER";
    case BAD_CLUSTER: return "BAD_CLUSTER";
    case NEXT_CLUSTER: return "NEXT_CLUSTER";
    case EOF_CLUSTER: return "EOF_CLUSTER";
    default: return "NOT_CLUSTER";
  }
}

std::string twoDigits(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u", value);
  return text;
}

void dateLine(std::ostream& s, const char* label, uint16_t date) {
  s << "  " << _(label) << " [month:day:year]:\t[" << twoDigits((date >> 5) & 0x0F) << ":"
    << twoDigits(date & 0x1F) << ":" << (1980 + (date >> 9)) << "]\n";
}

void dumpEntry(std::ostream& s, ConstArray entry) {
  s << _("DOS Name") << ":\t" << fatShortName(entry, false) << "\n";
  s << _("Size") << ":\t\t" << entry.u32(ondisk::kDirSize) << "\n";
  s << _("Cluster") << ":\t" << ondisk::dirEntryFirstCluster(entry) << "\n";
  s << _("Attributes") << ":\t";
  static constexpr const char* kAttributeNames[] = {"read-only", "hidden", "system", "volume", "directory", "archive"};
  const uint8_t attr = entry.u8(ondisk::kDirAttr);
  for (unsigned bit = 0; bit < 6; ++bit) {
    if (attr & (1u << bit)) s << _(kAttributeNames[bit]) << " ";
  }
  s << "\n" << _("Dates") << ":\n";
  dateLine(s, "DOS Date", entry.u16(ondisk::kDirDate));
  dateLine(s, "Creation", entry.u16(16));
  dateLine(s, "Last Access", entry.u16(18));
  const uint16_t time = entry.u16(ondisk::kDirTime);
  s << _("DOS Time [hour:minute:second/2]") << ":\t\t[" << twoDigits(time >> 11) << ":"
    << twoDigits((time >> 5) & 0x3F) << ":" << twoDigits(time & 0x1F) << "]\n";
  const uint32_t created = entry.u8(13) | (uint32_t{entry.u16(14)} << 8);
  s << _("Creation Time [hour:minute:second:hundreds]") << ":\t[" << twoDigits(created >> 19) << ":"
    << twoDigits((created >> 13) & 0x3F) << ":" << twoDigits((created >> 7) & 0x3F) << ":"
    << twoDigits(created & 0x7F) << "]\n";
}

}  // namespace

void FATDrive::clusterLine(std::ostream& s, const char* label, uint64_t cl) {
  s << _(label) << " " << cl << ":\t";
  if (!isValidCluster(cl)) {
    s << _("Invalid cluster") << "\n";
    return;
  }
  const uint32_t value = fats_.readFatEntryOf(cl);
  s << value << "(" << clusterKindName(fats_.classify(value)) << ")\n";
}

bool FATDrive::locateEntry(std::ostream& s, uint64_t parentKey, uint64_t index, std::vector<uint8_t>& entry) {
  std::vector<uint8_t> buffer;
  uint64_t offset = 0;
  if (!hasFixedRoot() || parentKey != kFixedRootKey) {
    const uint64_t i = index / entriesPerCluster_;
    uint64_t cl = parentKey;
    bool traced = isValidCluster(cl) && i < kMaxDirectoryClusters;
    if (traced && fats_.classify(fats_.readFatEntryOf(cl)) == FREE_CLUSTER) {
      cl += i;  // a deleted directory is read as consecutive clusters
      traced = isValidCluster(cl);
    } else {
      for (uint64_t step = 0; traced && step < i; ++step) {
        const uint32_t next = fats_.readFatEntryOf(cl);
        traced = fats_.classify(next) == NEXT_CLUSTER && isValidCluster(next);
        cl = next;
      }
    }
    if (!traced) {
      s << _("Cannot trace FAT chain") << "\n";
      return false;
    }
    buffer.resize(clusterBytes_);
    if (!readClusters(cl, buffer.data(), 0)) {
      s << _("Cannot read cluster") << " " << cl << "\n";
      return false;
    }
    offset = (index % entriesPerCluster_) * ondisk::kDirEntrySize;
  } else {
    const uint64_t perSector = sectorSize() / ondisk::kDirEntrySize;
    const uint64_t sector = index / perSector;
    const uint64_t regionSectors =
        params_.dataClusterLba > params_.rootDirLba ? params_.dataClusterLba - params_.rootDirLba : 0;
    if (sector >= regionSectors) {
      s << _("Too big index") << "\n";
      return false;
    }
    const uint64_t lba = params_.rootDirLba + sector;
    buffer.resize(sectorSize());
    if (!readSectors(lba, 1, buffer.data())) {
      s << _("Cannot read LBA") << " " << lba << "\n";
      return false;
    }
    offset = (index % perSector) * ondisk::kDirEntrySize;
  }
  entry.assign(buffer.begin() + static_cast<std::ptrdiff_t>(offset),
               buffer.begin() + static_cast<std::ptrdiff_t>(offset + ondisk::kDirEntrySize));
  return true;
}

void FATDrive::entryInformationText(std::ostream& s, uint64_t parentKey, const tree::Elem& elem) {
  if (elem.Index == tree::NONE64) {
    s << _("Invalid Index") << "\n";
    return;
  }
  s << _("Node Address") << ":\t" << parentKey << "\n---\n";
  std::vector<uint8_t> entry;
  if (!locateEntry(s, parentKey, elem.Index, entry)) return;
  ConstArray view(entry.data(), static_cast<uint32_t>(entry.size()));
  dumpEntry(s, view);
  clusterLine(s, "Entry first cluster", ondisk::dirEntryFirstCluster(view));
  clusterLine(s, "Node first cluster", parentKey);
}
