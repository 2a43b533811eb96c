/*
 * Measures how well an assembled set reads as a FAT or NTFS volume. The volume may start at the
 * set's start or at the first partition that an MBR or GPT names. Checker::run finds the boot
 * sector, and volume passes it to the FAT or NTFS checks. Those checks read small pieces of the
 * set and record each consistency test as a passed or failed link in one StructureTally. For FAT,
 * the checks compare the FAT copies, sample chains, walk folders breadth-first and check each
 * file's first FAT entry. For NTFS, they check the backup boot sector, MFT record numbers, known
 * stream starts and the MFT mirror.
 */
#include "raid/StructureChecks.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <vector>

#include "ondisk/BootParams.h"
#include "ondisk/fat/DirSector.h"
#include "ondisk/fat/FatEntry.h"
#include "ondisk/gpt/Gpt.h"
#include "ondisk/mbr/PartitionTable.h"
#include "ondisk/ntfs/NtfsAttribute.h"
#include "ondisk/ntfs/NtfsRecord.h"
#include "ondisk/ntfs/Runlist.h"
#include "storage/Sector.h"

namespace raid {

namespace {

using namespace ondisk;

// At most this many FAT sectors are sampled, spread evenly over the first copy.
constexpr uint32_t kFatSamples = 64;
// These caps bound the folder walk: folders visited, files whose first FAT entry is checked, and
// bytes read from each folder.
constexpr uint32_t kMaxFolders = 128;
constexpr uint32_t kMaxFileChecks = 512;
constexpr uint32_t kFolderBytes = 4096;
// The MFT scan reads at most this many records. kSystemRecords also ends the scan after that many
// non-FILE records in a row.
constexpr uint32_t kMaxRecordChecks = 256;
constexpr uint32_t kSystemRecords = 16;
constexpr uint32_t kMirrorRecords = 4;
// The NTFS system record numbers of the log file and the upcase table, whose streams have known
// first bytes.
constexpr uint32_t kLogFile = 2;
// The byte offset of the flags word in a FILE record header.
constexpr uint32_t kFileRecordFlags = 0x16;
constexpr uint32_t kIndexRecordBytes = 4096;
constexpr uint32_t kUpcase = 10;

// Holds the set and one running tally. The FAT geometry fields are filled by fat() before walk,
// readFolder and fileChain use them, and NTFS uses none of them.
class Checker {
 public:
  explicit Checker(dt::Reader& set) : set_(set) {}

  StructureTally run() {
    std::vector<uint8_t> first;
    // An unreadable first sector leaves the tally empty, with kind still at its default.
    if (!read(0, kSectorSize, first)) return tally_;
    if (auto boot = decodeBoot(ConstArray(first.data(), kSectorSize))) return volume(0, *boot, first);
    const Lba start = partitionStart(first);
    // A partition that starts past the set's end can't be checked, so it is not counted.
    if (start == 0 || start > set_.size() / kSectorSize) return tally_;
    std::vector<uint8_t> sector;
    if (!read(start * kSectorSize, kSectorSize, sector)) return tally_;
    auto boot = decodeBoot(ConstArray(sector.data(), kSectorSize));
    if (!boot) return tally_;
    tally_.partitioned = true;
    ++tally_.passed;  // the table points at a boot sector
    return volume(start * kSectorSize, *boot, sector);
  }

 private:
  bool read(uint64_t offset, uint64_t length, std::vector<uint8_t>& out) {
    // The check is written as a subtraction so that offset plus length can't overflow; reads that
    // reach past the set fail without reading.
    if (offset > set_.size() || length > set_.size() - offset) return false;
    out.resize(length);
    return set_.read(offset, out.data(), length);
  }
  // Every check ends here, as one link that held or broke.
  void mark(bool holds) { ++(holds ? tally_.passed : tally_.failed); }

  // The first partition a table at the set's start names, or 0.
  Lba partitionStart(const std::vector<uint8_t>& first) {
    ConstArray sector(first.data(), kSectorSize);
    // A protective MBR means the real table is GPT, whose header is in the second sector.
    if (isProtectiveMbr(sector)) {
      std::vector<uint8_t> headerSector;
      if (!read(kSectorSize, kSectorSize, headerSector)) return 0;
      GptHeader header;
      // Only a header that decodes as Sound is used.
      if (decodeGptHeader(ConstArray(headerSector.data(), kSectorSize), header) != GptHeaderStatus::Sound) return 0;
      std::vector<uint8_t> entries;
      // At most 16 KiB of entries are read.
      const uint64_t length = std::min<uint64_t>(header.entriesBytes(), 16384);
      // The first guard keeps the byte offset of the entries from overflowing.
      if (header.entriesLba > UINT64_MAX / kSectorSize || !read(header.entriesLba * kSectorSize, length, entries))
        return 0;
      const auto decoded = decodeGptEntries(header, ConstArray(entries.data(), static_cast<uint32_t>(length)),
                                            set_.size() / kSectorSize);
      // The first entry that decodes is taken as the volume to check.
      return decoded.empty() ? 0 : decoded.front().firstLba;
    }
    if (!isPartitionTable(sector)) return 0;
    for (const PartitionSlot& slot : decodePartitionTable(sector, 0).slots)
      if (slot.systemId && !isExtendedSystemId(slot.systemId) && slot.startLba) return slot.startLba;
    return 0;
  }

  StructureTally volume(uint64_t base, const BootParams& boot, const std::vector<uint8_t>& bootSector) {
    tally_.kind = boot.kind;
    tally_.volumeStart = base;
    // The boot sector that decoded counts as the first link.
    ++tally_.passed;  // the boot sector itself
    if (boot.kind == FsKind::FAT)
      fat(base, boot.fat);
    else
      ntfs(base, boot.ntfs, bootSector);
    return tally_;
  }

  // ---- FAT ----

  void fat(uint64_t base, const FatBootParams& boot) {
    const uint64_t spc = boot.sectorsPerCluster;
    // A data area that starts past the volume's end leaves only the boot-sector link.
    if (boot.dataLbaOffset >= boot.totalSectors) return;
    // For example, 1,048,576 total sectors, a data offset of 2,048 and 8 sectors per cluster give
    // 130,816 clusters.
    clusters_ = static_cast<uint32_t>((boot.totalSectors - boot.dataLbaOffset) / spc);
    // A zero root-entry count means FAT32 whatever the cluster count; otherwise the count chooses
    // the type.
    type_ = boot.rootEntries == 0 ? FatType::FAT32 : fatTypeFromClusterCount(clusters_);
    // A fixed root folder can't belong to FAT32, so the count is overruled to FAT16.
    if (type_ == FatType::FAT32 && boot.rootEntries != 0) type_ = FatType::FAT16;
    // A cluster count no FAT can have: the boot sector is wrong for this
    // arrangement, and its FAT entries have no width to read them by.
    if (type_ == FatType::None) {
      mark(false);
      return;
    }
    tally_.fatType = type_;
    clusterBytes_ = spc * kSectorSize;
    fatOffset_ = base + uint64_t{boot.reservedSectors} * kSectorSize;
    dataOffset_ = base + uint64_t{boot.dataLbaOffset} * kSectorSize;
    // The volume the boot sector describes must fit inside the set.
    mark(base + uint64_t{boot.totalSectors} * kSectorSize <= set_.size());
    fatCopies(boot.sectorsPerFAT);
    std::deque<Folder> folders;
    if (type_ == FatType::FAT32 && !validCluster(boot.rootCluster)) {
      mark(false);
      return;
    }
    // A FAT32 root is a cluster chain. A FAT12/16 root sits in its own region, and cluster 0 tells
    // readFolder to read it flat.
    if (type_ == FatType::FAT32)
      folders.push_back({clusterOffset(boot.rootCluster), boot.rootCluster, 0, true});
    else
      folders.push_back({base + uint64_t{boot.rootDirectoryLbaOffset} * kSectorSize, 0, 0, true});
    walk(folders, boot.rootCluster);
  }

  // Cluster 2 is the first cluster of the data area.
  uint64_t clusterOffset(uint32_t cluster) const { return dataOffset_ + uint64_t{cluster - 2} * clusterBytes_; }
  // The check on 2 comes first, so clusters 0 and 1 never reach the unsigned subtraction.
  bool validCluster(uint32_t cluster) const { return cluster >= 2 && cluster - 2 < clusters_; }
  // Callers stop before reading FAT12 entries, whose width isn't a whole number of bytes.
  uint32_t entryBytes() const { return type_ == FatType::FAT32 ? 4 : 2; }

  // Both copies of sampled FAT sectors, and whether their chains run on.
  void fatCopies(uint32_t sectorsPerFat) {
    // The second copy directly follows the first.
    const uint64_t copyOffset = uint64_t{sectorsPerFat} * kSectorSize;
    const uint32_t samples = std::min(kFatSamples, sectorsPerFat);
    for (uint32_t j = 0; j < samples; ++j) {
      // Samples are spread over the whole FAT. With 1000 sectors and 64 samples, j = 1 and j = 2
      // read sectors 15 and 31.
      const uint64_t sector = uint64_t{j} * sectorsPerFat / samples;
      std::vector<uint8_t> one, two;
      if (!read(fatOffset_ + sector * kSectorSize, kSectorSize, one)) continue;
      // Only the first sector carries the FAT's opening entries, so only it is checked for them.
      if (j == 0) mark(isFatStartSector(ConstArray(one.data(), kSectorSize)) != FatType::None);
      // Two blank copies say nothing, so they are not compared.
      if (read(fatOffset_ + copyOffset + sector * kSectorSize, kSectorSize, two) && !(allZero(one) && allZero(two)))
        mark(one == two);
      if (type_ == FatType::FAT12) continue;
      // Gives 128 FAT32 or 256 FAT16 entries per sector.
      const uint32_t perSector = kSectorSize / entryBytes();
      uint32_t runOn = 0, broken = 0;
      for (uint32_t i = 0; i < perSector; ++i) {
        const uint64_t index = sector * perSector + i;
        // Entries 0 and 1, and any past the cluster count, describe no cluster.
        if (index < 2 || index - 2 >= clusters_) continue;
        const uint32_t value = readFatEntry(type_, i, ConstArray(one.data(), kSectorSize));
        const ClusterKind kind = classifyFatEntry(type_, value);
        const uint32_t next = type_ == FatType::FAT32 ? value & ondisk::kFat32ValueMask : value;
        if (kind == NOT_CLUSTER || (kind == NEXT_CLUSTER && !validCluster(next)))
          ++broken;
        else if (kind == NEXT_CLUSTER && next == index + 1)
          ++runOn;
      }
      // One broken entry fails the sector, and otherwise one run-on entry passes it. A sector of
      // only free or end entries marks nothing.
      if (broken)
        mark(false);
      else if (runOn)
        mark(true);
    }
  }

  // One queued folder. parent is the cluster the folder was found in, and for children of the root
  // it is rootCluster.
  struct Folder {
    uint64_t offset;
    uint32_t cluster;  // 0 for a FAT12/16 root
    uint32_t parent;
    bool root;
  };

  void walk(std::deque<Folder>& folders, uint32_t rootCluster) {
    // Each folder cluster is queued at most once, so loops in the folder tree end.
    std::set<uint32_t> seen;
    uint32_t visited = 0, fileChecks = 0;
    const bool fat32 = type_ == FatType::FAT32;
    while (!folders.empty() && visited < kMaxFolders) {
      const Folder folder = folders.front();
      folders.pop_front();
      ++visited;
      std::vector<uint8_t> bytes;
      // An unreadable folder is dropped without counting against the arrangement.
      if (!readFolder(folder, bytes)) continue;
      const ConstArray all(bytes.data(), static_cast<uint32_t>(bytes.size()));
      if (!folder.root) {
        // A root's own cluster is written as 0 in "..".
        const uint32_t parent = folder.parent == rootCluster ? 0 : folder.parent;
        const auto info = bytes.size() >= kSectorSize ? checkDirSector(all.sub(0, kSectorSize), 0, 0) : std::nullopt;
        // "." must name the folder's own cluster and ".." its parent, as checkDirSector reads them
        // from the first sector.
        const bool dots =
            info && info->isFirst && info->dotCluster == folder.cluster && info->dotDotCluster == parent;
        mark(dots);
        // A folder whose dots don't match is not read further, so its entries can't add links.
        if (!dots) continue;
      }
      // Entries start after "." and "..", which a root doesn't have.
      for (uint32_t at = folder.root ? 0 : 2 * kDirEntrySize; at + kDirEntrySize <= all.size(); at += kDirEntrySize) {
        const ConstArray entry = all.sub(at, kDirEntrySize);
        const uint8_t first = entry.u8(kDirName);
        const uint8_t attr = entry.u8(kDirAttr);
        // A free entry marks the end of the folder's entries.
        if (first == kDirEntryFree) break;
        if (first == kDirEntryDeleted || attr == kAttrLongName || (attr & kAttrVolumeLabel)) continue;
        // One bad entry fails once, and the rest of the folder is abandoned.
        if (!isValidDirEntry(entry, 0, 0)) {
          mark(false);
          break;
        }
        // FAT12/16 entries hold only the low 16 bits of the cluster.
        const uint32_t cluster = fat32 ? dirEntryFirstCluster(entry) : entry.u16(kDirClusterLow);
        const uint32_t size = entry.u32(kDirSize);
        if (attr & kAttrDirectory) {
          if (!validCluster(cluster)) {
            mark(false);
          } else if (seen.insert(cluster).second) {
            folders.push_back({clusterOffset(cluster), cluster, folder.root ? rootCluster : folder.cluster, false});
          }
          continue;
        }
        // Empty files own no cluster, and each file check costs a FAT read, hence the cap.
        if (size == 0 || fileChecks >= kMaxFileChecks) continue;
        ++fileChecks;
        if (!validCluster(cluster)) {
          mark(false);
          continue;
        }
        fileChain(cluster, size);
      }
    }
  }

  // The first kFolderBytes of a folder, its clusters followed through the FAT.
  bool readFolder(const Folder& folder, std::vector<uint8_t>& bytes) {
    // Cluster 0 means a FAT12/16 root, which is read as one flat run of bytes.
    if (folder.cluster == 0) return read(folder.offset, kFolderBytes, bytes);
    uint32_t cluster = folder.cluster;
    std::vector<uint8_t> piece;
    while (bytes.size() < kFolderBytes) {
      // Each piece is one cluster or what is still missing. With 512-byte clusters, up to eight
      // clusters are followed.
      const uint64_t length = std::min<uint64_t>(clusterBytes_, kFolderBytes - bytes.size());
      if (!read(clusterOffset(cluster), length, piece)) break;
      bytes.insert(bytes.end(), piece.begin(), piece.end());
      // FAT12 folders are read only as far as their first cluster, since their entries aren't
      // decoded here.
      if (bytes.size() >= kFolderBytes || type_ == FatType::FAT12) break;
      std::vector<uint8_t> entry;
      if (!read(fatOffset_ + uint64_t{cluster} * entryBytes(), entryBytes(), entry)) break;
      const uint32_t value = readFatEntry(type_, 0, ConstArray(entry.data(), entryBytes()));
      const uint32_t next = type_ == FatType::FAT32 ? value & ondisk::kFat32ValueMask : value;
      // Reading stops at the chain's end or at a link outside the data area.
      if (classifyFatEntry(type_, value) != NEXT_CLUSTER || !validCluster(next)) break;
      cluster = next;
    }
    return !bytes.empty();
  }

  // A file's first FAT entry: it runs on when the file needs another cluster
  // and ends the chain when it does not.
  void fileChain(uint32_t cluster, uint32_t size) {
    if (type_ == FatType::FAT12) return;
    const uint64_t at = fatOffset_ + uint64_t{cluster} * entryBytes();
    std::vector<uint8_t> bytes;
    if (!read(at, entryBytes(), bytes)) return;
    const uint32_t value = readFatEntry(type_, 0, ConstArray(bytes.data(), entryBytes()));
    const ClusterKind kind = classifyFatEntry(type_, value);
    const uint32_t next = type_ == FatType::FAT32 ? value & ondisk::kFat32ValueMask : value;
    // A file larger than one cluster must point at a valid next cluster; a smaller one must end
    // its chain at once. For example, with 4096-byte clusters, 5000 bytes needs a next cluster.
    if (size > clusterBytes_)
      mark(kind == NEXT_CLUSTER && validCluster(next));
    else
      mark(kind == EOF_CLUSTER);
  }

  // ---- NTFS ----

  void ntfs(uint64_t base, const NtfsBootParams& boot, const std::vector<uint8_t>& bootSector) {
    const uint64_t clusterBytes = uint64_t{boot.sectorsPerCluster} * kSectorSize;
    const uint64_t recordBytes = uint64_t{boot.sectorsPerFileRecord} * kSectorSize;
    // Without sizes, or with records over 4096 bytes, no NTFS link is tried.
    if (clusterBytes == 0 || recordBytes == 0 || recordBytes > 4096) return;
    // The backup boot sector sits at sector totalSectors, so the volume must end before the set
    // does.
    if (boot.totalSectors >= (set_.size() - base) / kSectorSize) {
      mark(false);
    } else {
      mark(true);
      std::vector<uint8_t> backup;
      if (read(base + boot.totalSectors * kSectorSize, kSectorSize, backup)) mark(backup == bootSector);
    }
    // Dividing instead of multiplying keeps the bound check from overflowing.
    if (boot.MFTCluster > set_.size() / clusterBytes || boot.MFTMirrCluster > set_.size() / clusterBytes) {
      mark(false);
      return;
    }
    const uint64_t mft = base + boot.MFTCluster * clusterBytes;
    uint32_t strangers = 0;
    // Scanning stops after kSystemRecords non-FILE records in a row, taken as the end of the MFT.
    for (uint32_t k = 0; k < kMaxRecordChecks && strangers < kSystemRecords; ++k) {
      std::vector<uint8_t> record;
      if (!read(mft + k * recordBytes, recordBytes, record)) break;
      const ConstArray view(record.data(), static_cast<uint32_t>(recordBytes));
      if (view.u32(0) != ntfs::kMagicFile) {
        ++strangers;
        // The system files always hold the first records.
        if (k < kSystemRecords) mark(false);
        continue;
      }
      // A FILE record restarts the count of non-FILE records.
      strangers = 0;
      // Records set aside but never used may carry no number of their own.
      const uint64_t number = ntfs::recordNumberInRecord(view);
      const bool inUse = view.u16(kFileRecordFlags) & ntfs::kFileRecordInUse;
      // A record is marked when it is in use, or when it is unused but carries its own index. A
      // number that differs from k then fails.
      if (number != ntfs::kNoRecordNumber && (inUse || number == k)) mark(number == k);
      // Only records in use that hold their own number are checked for streams.
      if (inUse && number == k) streams(record, k, base, clusterBytes);
    }
    // The first records of the MFT must match the mirror byte for byte.
    std::vector<uint8_t> records, mirror;
    if (read(mft, kMirrorRecords * recordBytes, records) &&
        read(base + boot.MFTMirrCluster * clusterBytes, kMirrorRecords * recordBytes, mirror))
      for (uint32_t k = 0; k < kMirrorRecords; ++k)
        mark(std::equal(records.begin() + k * recordBytes, records.begin() + (k + 1) * recordBytes,
                        mirror.begin() + k * recordBytes));
  }

  // The first cluster of an attribute's stream, when it is non-resident and
  // starts with a real run.
  static bool firstCluster(ConstArray record, const ntfs::FileRecordHeader& header, uint32_t type, uint64_t& lcn) {
    // Only the bytes the header says are in use are walked.
    const ConstArray used = record.sub(0, header.bytesInUse);
    bool found = false;
    const bool walked = ntfs::walkAttributes(used, header, [&](const ntfs::AttributeHeader& attribute) {
      // Returning true moves on to the next attribute. The first attribute of the wanted type ends
      // the walk, whether or not it yields a cluster.
      if (attribute.type != type) return true;
      ntfs::NonResidentInfo info;
      uint64_t base = 0;
      ntfs::Run run;
      // The attribute must be non-resident and start at VCN 0. Its first run must decode, must not
      // be sparse and must have a length.
      found = !attribute.resident && attribute.startVcn == 0 && ntfs::nonResidentInfo(used, attribute, info) &&
              info.runlistLength && ntfs::decodeRun(used.sub(info.runlistOffset, info.runlistLength), base, run) &&
              !run.sparse() && run.length;
      if (found) lcn = run.firstCluster;
      return false;
    });
    return walked && found;
  }

  // Streams whose first bytes are known: the log's restart page, the upcase
  // table, and the first index record of every folder.
  void streams(std::vector<uint8_t> record, uint32_t number, uint64_t base, uint64_t clusterBytes) {
    // The record is taken by value, so the fixup changes only this copy.
    if (!ntfs::applyFixup(Array(record.data(), static_cast<uint32_t>(record.size())), true)) return;
    const ConstArray view(record.data(), static_cast<uint32_t>(record.size()));
    ntfs::FileRecordHeader header;
    if (!ntfs::parseFileRecordHeader(view, header)) return;
    const bool folder = header.flags & ntfs::kFileRecordDirectory;
    // Folders keep their first index record in the index allocation; the other two records keep
    // theirs in their data.
    const uint32_t type = folder ? ntfs::kAttrIndexAllocation : ntfs::kAttrData;
    static const uint8_t kUpcaseStart[] = {0, 0, 1, 0, 2, 0, 3, 0};
    // Only folders, the log file and the upcase table have first bytes known here.
    if (!folder && number != kLogFile && number != kUpcase) return;
    uint64_t lcn = 0;
    std::vector<uint8_t> start;
    if (!firstCluster(view, header, type, lcn) || lcn > set_.size() / clusterBytes ||
        !read(base + lcn * clusterBytes, kIndexRecordBytes, start))
      return;
    const ConstArray head(start.data(), kIndexRecordBytes);
    if (folder) {
      // vcn starts at 1, so only a record the check reports as VCN 0 passes.
      uint64_t vcn = 1;
      mark(ntfs::checkIndexRecord(head, vcn) && vcn == 0);
    } else if (number == kLogFile) {
      // A log the formatter emptied is all ones and says nothing.
      if (head.u64(0) != UINT64_MAX) mark(std::memcmp(start.data(), "RSTR", 4) == 0);
    } else {
      // The upcase stream must begin with kUpcaseStart.
      mark(std::memcmp(start.data(), kUpcaseStart, sizeof kUpcaseStart) == 0);
    }
  }

  dt::Reader& set_;
  StructureTally tally_;
  // Stays None for NTFS, and for FAT until fat() finds a valid cluster count.
  FatType type_ = FatType::None;
  uint32_t clusters_ = 0;
  uint64_t clusterBytes_ = 0;
  uint64_t fatOffset_ = 0;
  uint64_t dataOffset_ = 0;
};

}  // namespace

// An empty vector counts as all zero.
bool allZero(const std::vector<uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// A fresh Checker for each call, so no tally or geometry carries over between arrangements.
StructureTally checkStructures(dt::Reader& set) { return Checker(set).run(); }

}  // namespace raid
