// Reconstruction of a volume's boot structures against the Source: the boot
// sector, its backup and the NTFS $Volume record. Only the change list is
// written; the Source is read and never touched.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "main/DebugLog.h"
#include "main/Intl.h"
#include "ondisk/ntfs/NtfsAttribute.h"
#include "ondisk/ntfs/NtfsRecord.h"
#include "discovery/BootBuild.h"
#include "discovery/Views.h"
#include "ondisk/SectorLayout.h"
#include "storage/Driver.h"

namespace {

// When the candidate names no FAT32 backup, the backup is looked for this many sectors after the
// boot sector. For example, a boot sector at LBA 63 gives a backup at LBA 69.
constexpr uint32_t kFat32BackupOffset = 6;
// This is the record's index in the MFT and in its mirror. With 2-sector records and the MFT at
// LBA 1000, the record starts at LBA 1006.
constexpr uint64_t kVolumeRecordNumber = 3;
// Offset of the volume flags in the $VOLUME_INFORMATION value; its low byte holds the dirty flag.
constexpr uint32_t kVolumeFlagsOffset = 10;

// A range that does not lie inside the Source counts as unreadable, so no
// buffer is ever sized by evidence alone.
bool readSectors(const Driver& driver, Lba lba, uint64_t count, uint8_t* out) {
  const uint64_t sourceSectors = driver.sectorCount();
  // count > sourceSectors is tested first so the subtraction cannot wrap, and lba is then compared
  // against sourceSectors - count so that lba + count is never formed. For example, with 100
  // sectors, lba 99 and count 2, the test 99 > 98 rejects the read.
  if (count == 0 || count > sourceSectors || lba > sourceSectors - count) return false;
  return driver.readSectors(lba, count, out);
}

bool readSector(const Driver& driver, uint64_t lba, BootSector& out) { return readSectors(driver, lba, 1, out.data()); }

// Counts the byte positions where the two sectors differ. The result ranks the main copy against
// the backup, and 0 means the rebuild left the sector exactly as read.
size_t countDifferences(const BootSector& a, const BootSector& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// The label ends in an open "(LBA:", so label plus 63 yields "...(LBA:63)".
std::string lbaText(const char* label, uint64_t lba) { return std::string(_(label)) + std::to_string(lba) + ")"; }

using Builder = void (*)(const FsCandidate&, BootSector&, const BootBuildSettings&);

// Builds over a copy of what was read; a sector that needs any repair is
// replaced by a clean one holding only the synthesized fields.
BootSector rebuild(const FsCandidate& entry, const BootSector& read, const BootBuildSettings& settings,
                   Builder build, const char* logPrefix, const char* logText, uint64_t lba) {
  // The first pass over the bytes as read only tells whether the builder would alter anything. A
  // sector that is already consistent therefore comes back byte for byte, including the bytes the
  // builder never sets.
  BootSector built = read;
  build(entry, built, settings);
  if (built != read) {
    DebugLog() << logPrefix << "(LBA:" << lba << ") " << logText << "\n";
    // Zeroing before the second pass drops every byte the builder does not write.
    built.fill(0);
    build(entry, built, settings);
  }
  return built;
}

// The texts and log lines of the two kinds that keep a backup boot sector.
struct BackupKind {
  // Each kind has a builder, the log prefixes for each read failure and choice, the untranslated
  // change labels and the two log view headers. The default backup LBA is not part of a kind; each
  // caller passes it.
  Builder build;
  const char* readFailMain;
  const char* zeroMain;
  const char* defaultBackup;
  const char* readFailBackup;
  const char* zeroBackup;
  const char* useBackup;
  const char* mainText;
  const char* backupText;
  const char* viewMain;
  const char* viewBackup;
};

void buildFat32(const FsCandidate& e, BootSector& s, const BootBuildSettings& b) { buildFat32Boot(e, s, b); }
void buildNtfs(const FsCandidate& e, BootSector& s, const BootBuildSettings& b) { buildNtfsBoot(e, s, b); }

const BackupKind kFat32Kind = {buildFat32, "DL(702): ", "DL(708): ", "DL(719): ", "DL(722): ", "DL(730): ",
                               "DL(747): ", N_("Boot Sector FAT32 (LBA:"), N_("Boot Sector Backup FAT32 (LBA:"),
                               "DL(783)", "DL(785)"};
const BackupKind kNtfsKind = {buildNtfs, "DL(949): ", "DL(955): ", "DL(966): ", "DL(969): ", "DL(977): ",
                              "DL(994): ", N_("Boot Sector NTFS (LBA:"), N_("Boot Sector Backup NTFS (LBA:"),
                              "DL(1032)", "DL(1034)"};

// The boot sector and its backup as they now stand, for the debug log.
void logViews(const BackupKind& kind, const BootReconstruction& result, const std::vector<LayoutChange>& changes,
              const Driver& driver) {
  DebugLog() << kind.viewMain << "\n";
  viewBootSectorOrChange(DebugLog(), result.bootLba, changes, driver, false);
  DebugLog() << kind.viewBackup << "\n";
  viewBootSectorOrChange(DebugLog(), result.backupLba, changes, driver, true);
}

// Returns false, and adds no change, when either copy cannot be read. Otherwise both copies are
// rebuilt on their own and the one needing fewer byte changes supplies the single content. That
// content is queued at every LBA whose rebuilt copy differed from what was read. Example: diffMain
// 12 and diffBackup 0 mean the backup is chosen, its content is written over the main sector, and
// the backup itself is kept.
bool reconstructWithBackup(const FsCandidate& entry, const Driver& driver, std::vector<LayoutChange>& changes,
                           const BackupKind& kind, uint64_t defaultBackupLba, BootReconstruction& result) {
  const BootBuildSettings settings = bootBuildSettings(driver);
  BootSector mainRead{};
  if (!readSector(driver, entry.lba, mainRead)) {
    DebugLog() << kind.readFailMain << entry.lba << "\n";
    return false;
  }
  BootSector mainBuilt = rebuild(entry, mainRead, settings, kind.build, kind.zeroMain, "filling boot sector with zeroes",
                                 entry.lba);
  size_t diffMain = countDifferences(mainBuilt, mainRead);

  // Without a backup LBA from the candidate, the caller's default is used.
  uint64_t backupLba = entry.bootBackupLba;
  if (!entry.hasBootBackup) {
    backupLba = defaultBackupLba;
    DebugLog() << kind.defaultBackup << "using default LBA for backup " << backupLba << "\n";
  }
  BootSector backupRead{};
  if (!readSector(driver, backupLba, backupRead)) {
    DebugLog() << kind.readFailBackup << backupLba << "\n";
    return false;
  }
  BootSector backupBuilt = rebuild(entry, backupRead, settings, kind.build, kind.zeroBackup,
                                   "filling boot sector backup with zeroes", backupLba);
  size_t diffBackup = countDifferences(backupBuilt, backupRead);

  const BootSector* chosen = &mainBuilt;
  // A tie goes to the main copy. When diffMain is 0 the backup cannot win, so a main sector that
  // needs no change is never rewritten.
  if (diffBackup < diffMain) {
    DebugLog() << kind.useBackup << "(LBA:" << backupLba << ") using backup boot sector" << "\n";
    chosen = &backupBuilt;
  }
  result.bootLba = entry.lba;
  result.backupLba = backupLba;
  result.bootStatus = ComponentStatus::Kept;
  result.backupStatus = ComponentStatus::Kept;
  if (diffMain > 0) {
    changes.push_back({entry.lba, *chosen, mainRead, lbaText(kind.mainText, entry.lba)});
    result.bootStatus = ComponentStatus::Replaced;
  }
  if (diffBackup > 0) {
    changes.push_back({result.backupLba, *chosen, backupRead, lbaText(kind.backupText, backupLba)});
    result.backupStatus = ComponentStatus::Replaced;
  }
  return true;
}

// Clears the dirty byte of the $Volume record. Each sector that changes is queued twice: once at
// the record's LBA and once at the same offset from the mirror. The mirror is not read, so both
// changes carry the bytes read at the MFT record as their old content.
void clearVolumeInformation(const FsCandidate& entry, const Driver& driver, std::vector<LayoutChange>& changes) {
  if (!entry.hasNtfsVolume) {
    DebugLog() << "DL(896)" << "\n";
    return;
  }
  const uint64_t sectors = entry.ntfsRecordSectors;
  const uint64_t recordLba = entry.mftLba + kVolumeRecordNumber * sectors;
  const uint64_t mirrorLba = entry.mftMirrLba + kVolumeRecordNumber * sectors;
  std::vector<uint8_t> read;
  // The record size comes from evidence: it is bounded by the Source before
  // anything is allocated for it.
  const uint64_t sourceSectors = driver.reader()->size() / kSectorSize;
  // The record length comes from evidence, and 0 is refused. The comparisons are ordered as in
  // readSectors so that neither the subtraction nor recordLba + sectors can wrap.
  bool fits = sectors != 0 && sectors <= sourceSectors && recordLba <= sourceSectors - sectors;
  if (fits) read.resize(sectors * kSectorSize);
  if (!fits || !readSectors(driver, recordLba, sectors, read.data())) {
    DebugLog() << "DL(906): " << recordLba << "\n";
    return;
  }
  // Working on a copy keeps read intact as the old content of every change.
  std::vector<uint8_t> cleared = read;
  if (!clearVolumeDirty(cleared.data(), static_cast<uint32_t>(cleared.size()))) {
    DebugLog() << "DL(912): " << "!clear_NTFS_chkdsk_flag" << "\n";
    return;
  }
  // Only sectors whose bytes changed are queued. For a 2-sector record where only the second
  // sector differs, changes go to recordLba + 1 and mirrorLba + 1.
  for (uint64_t i = 0; i < sectors; ++i) {
    const size_t at = i * kSectorSize;
    if (std::memcmp(cleared.data() + at, read.data() + at, kSectorSize) == 0) continue;
    LayoutChange change;
    std::memcpy(change.newSector.data(), cleared.data() + at, kSectorSize);
    std::memcpy(change.oldSector.data(), read.data() + at, kSectorSize);
    change.lba = recordLba + i;
    change.description = lbaText(N_("Volume Information (LBA:"), recordLba + i);
    changes.push_back(change);
    change.lba = mirrorLba + i;
    change.description = lbaText(N_("Volume Information Mirror (LBA:"), mirrorLba + i);
    changes.push_back(change);
  }
}

}  // namespace

// Handles a single copy: no backup is read, so backupStatus is left as result was constructed. A
// read failure returns that default result with no change queued. A sector that needs any repair
// is replaced by a zero-filled one holding only the built fields.
BootReconstruction reconstructFat1216(const FsCandidate& entry, const Driver& driver,
                                      std::vector<LayoutChange>& changes, bool isFat12) {
  BootReconstruction result;
  const BootBuildSettings settings = bootBuildSettings(driver);
  BootSector read{};
  if (!readSector(driver, entry.lba, read)) {
    DebugLog() << "DL(548): " << entry.lba << "\n";
    return result;
  }
  BootSector built = read;
  buildFat1216Boot(entry, built, settings, isFat12);
  if (built != read) {
    DebugLog() << "DL(554): " << "(LBA:" << entry.lba << ") filling sector with zeroes" << "\n";
    built.fill(0);
    buildFat1216Boot(entry, built, settings, isFat12);
    changes.push_back(
        {entry.lba, built, read, lbaText(isFat12 ? N_("Boot Sector FAT12 (LBA:") : N_("Boot Sector FAT16 (LBA:"), entry.lba)});
    result.bootStatus = ComponentStatus::Replaced;
  } else {
    result.bootStatus = ComponentStatus::Kept;
  }
  result.bootLba = entry.lba;
  DebugLog() << "DL(573)" << "\n";
  viewBootSectorOrChange(DebugLog(), result.bootLba, changes, driver, false);
  return result;
}

BootReconstruction reconstructFat32(const FsCandidate& entry, const Driver& driver, std::vector<LayoutChange>& changes) {
  BootReconstruction result;
  // FAT32 keeps its backup at a fixed distance from the boot sector. The views are logged only
  // when both sectors could be read.
  if (!reconstructWithBackup(entry, driver, changes, kFat32Kind, uint64_t{entry.lba} + kFat32BackupOffset, result))
    return result;
  logViews(kFat32Kind, result, changes, driver);
  return result;
}

BootReconstruction reconstructNtfs(const FsCandidate& entry, const Driver& driver, std::vector<LayoutChange>& changes) {
  BootReconstruction result;
  // The last sector of the volume holds the backup.
  uint64_t defaultBackup = uint64_t{entry.lba} + entry.layoutSectors - 1;
  if (!reconstructWithBackup(entry, driver, changes, kNtfsKind, defaultBackup, result)) return result;
  // Runs only after both boot sectors were read, so its changes follow the boot sector changes in
  // the list.
  clearVolumeInformation(entry, driver, changes);
  logViews(kNtfsKind, result, changes, driver);
  return result;
}

// Returns true only when the header parses, its sectors fit in length, both fixup calls succeed,
// and a resident $VOLUME_INFORMATION held a nonzero byte at offset 10 that was then zeroed. The
// caller passes a copy and discards it on false.
bool clearVolumeDirty(uint8_t* recordBuffer, uint32_t length) {
  Array record(recordBuffer, length);
  ntfs::FileRecordHeader header;
  // The header's sector count is checked against length before applyFixup works across those
  // sectors.
  if (!ntfs::parseFileRecordHeader(record, header) || uint64_t{header.sectors} * kSectorSize > length ||
      !ntfs::applyFixup(record, true))
    return false;
  bool cleared = false;
  bool walked = ntfs::walkAttributes(record, header, [&](const ntfs::AttributeHeader& attribute) {
    if (attribute.type != ntfs::kAttrVolumeInformation || !attribute.resident) return true;
    ntfs::ResidentValue value;
    // The value must be longer than 10 bytes so that offset 10 lies inside it. A length of 12
    // passes; a length of 10 is skipped.
    if (!ntfs::residentValue(record, attribute, value) || value.length <= kVolumeFlagsOffset) return true;
    uint32_t flags = value.offset + kVolumeFlagsOffset;
    if (record.u8(flags) != 0) {
      record.setU8(flags, 0);
      cleared = true;
    }
    return false;
  });
  // A flag that was already clear gives false, so the caller queues nothing.
  if (!walked || !cleared) return false;
  return ntfs::applyFixup(record, false);
}
