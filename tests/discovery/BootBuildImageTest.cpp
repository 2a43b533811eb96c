// Boot sector synthesis against volumes made by the real tools: the sectors
// they wrote agree with the builders, and the reconstruction repairs damage
// from the evidence (or from an intact backup) without touching the Source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "main/DebugLog.h"
#include "ondisk/ntfs/NtfsAttribute.h"
#include "ondisk/ntfs/NtfsRecord.h"
#include "discovery/BootBuild.h"
#include "storage/Driver.h"
#include "storage/ReaderFile.h"
#include "support/TestUtil.h"

namespace {

constexpr uint32_t kStart = 2048;  // where the volume sits on the disk image

ConstArray view(const BootSector& s) { return ConstArray(s.data(), 512); }
bool logHas(const std::string& line) { return testutil::logText().find(line) != std::string::npos; }

// A disk image with one volume at kStart, made by the given tool command over vol.img.
class VolumeDisk {
 public:
  VolumeDisk(uint32_t volumeSectors, const std::string& makeVolume) {
    std::string script = "set -e; export PATH=$PATH:/usr/sbin:/sbin; cd '" + dir_.path() + "'; truncate -s " +
                         std::to_string(uint64_t{volumeSectors} * 512) + " vol.img; " + makeVolume +
                         " >/dev/null 2>&1; truncate -s " + std::to_string(uint64_t{kStart + volumeSectors} * 512) +
                         " disk.img; dd if=vol.img of=disk.img bs=512 seek=" + std::to_string(kStart) +
                         " conv=notrunc status=none";
    made_ = testutil::run(script) == 0;
    if (made_) bytes_ = testutil::readFile(path());
  }
  bool made() const { return made_; }
  std::string path() const { return dir_.file("disk.img"); }
  BootSector sector(uint64_t lba) const {
    BootSector s{};
    std::memcpy(s.data(), bytes_.data() + lba * 512, 512);
    return s;
  }
  void setSector(uint64_t lba, const BootSector& s) {
    std::memcpy(bytes_.data() + lba * 512, s.data(), 512);
    testutil::writeFile(path(), bytes_);
  }
  std::vector<uint8_t>& bytes() { return bytes_; }
  void save() { testutil::writeFile(path(), bytes_); }
  std::shared_ptr<Driver> driver() const {
    auto file = std::make_shared<dt::ReaderFile>();
    EXPECT_TRUE(file->open(path()));
    return std::make_shared<Driver>(file, 512);
  }

 private:
  testutil::TempDir dir_;
  bool made_ = false;
  std::vector<uint8_t> bytes_;
};

const LayoutChange* changeAt(const std::vector<LayoutChange>& changes, uint32_t lba) {
  for (const LayoutChange& c : changes)
    if (c.lba == lba) return &c;
  return nullptr;
}

struct FatCase {
  const char* name;
  uint32_t sectors;
  const char* options;
  bool isFat32;
  bool isFat12;
};

const FatCase kFatCases[] = {
    {"FAT12", 4096, "-F 12 -s 4", false, true},
    {"FAT16", 16384, "-F 16 -s 2 -R 4", false, false},
    {"FAT32", 69632, "-F 32 -s 1 -R 32", true, false},
};

std::string mkfsVfat(const FatCase& c) {
  return std::string("mkfs.vfat ") + c.options + " -h " + std::to_string(kStart) + " -g 255/63 vol.img";
}

}  // namespace

// Evidence taken from the tool's own parameters rebuilds them, over zeros and
// over the tool's sector; on the tool's sector not one byte changes.
TEST(BootBuildImage, FatSectorsOfTheToolAgreeWithTheBuilders) {
  for (const FatCase& c : kFatCases) {
    SCOPED_TRACE(c.name);
    VolumeDisk disk(c.sectors, mkfsVfat(c));
    ASSERT_TRUE(disk.made()) << "mkfs.vfat is needed";
    const BootSector tool = disk.sector(kStart);
    FAT_FS_PARAMS params;
    ASSERT_TRUE(makeFatFsParams(kStart, view(tool), params));
    FsCandidate evidence = evidenceFromFatParams(params);

    BootSector overTool = tool;
    BootSector overZeros{};
    if (c.isFat32) {
      buildFat32Boot(evidence, overTool, BootBuildSettings{});
      buildFat32Boot(evidence, overZeros, BootBuildSettings{});
    } else {
      buildFat1216Boot(evidence, overTool, BootBuildSettings{}, c.isFat12);
      buildFat1216Boot(evidence, overZeros, BootBuildSettings{}, c.isFat12);
    }
    for (size_t i = 0; i < 512; ++i) EXPECT_EQ(overTool[i], tool[i]) << "byte " << i;

    FAT_FS_PARAMS rebuilt;
    ASSERT_TRUE(makeFatFsParams(kStart, view(overZeros), rebuilt));
    EXPECT_EQ(rebuilt, params);
    // Every field from offset 11 up to the end of the extended fields comes
    // from the rules, so the clean sector agrees with the tool there too,
    // except the FAT12 extended fields (left alone) and the volume serial and
    // label, which no rule writes.
    const uint32_t end = c.isFat32 ? 90 : c.isFat12 ? 36 : 62;
    for (uint32_t i = 11; i < end; ++i) {
      bool serialOrLabel = c.isFat32 ? (i >= 67 && i < 82) : (i >= 39 && i < 54);
      if (serialOrLabel) continue;
      EXPECT_EQ(overZeros[i], tool[i]) << "byte " << i;
    }
    EXPECT_EQ(overZeros[510], 0x55);
  }
}

TEST(BootBuildImage, FatReconstructionKeepsIntactSectorsAndRepairsDamagedOnes) {
  for (const FatCase& c : kFatCases) {
    SCOPED_TRACE(c.name);
    VolumeDisk disk(c.sectors, mkfsVfat(c));
    ASSERT_TRUE(disk.made()) << "mkfs.vfat is needed";
    const BootSector tool = disk.sector(kStart);
    FAT_FS_PARAMS params;
    ASSERT_TRUE(makeFatFsParams(kStart, view(tool), params));
    const FsCandidate evidence = evidenceFromFatParams(params);
    auto rebuild = [&](std::vector<LayoutChange>& changes) {
      auto driver = disk.driver();
      return c.isFat32 ? reconstructFat32(evidence, *driver, changes)
                       : reconstructFat1216(evidence, *driver, changes, c.isFat12);
    };

    std::vector<LayoutChange> changes;
    BootReconstruction intact = rebuild(changes);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(intact.bootStatus, ComponentStatus::Kept);
    EXPECT_EQ(intact.bootLba, kStart);
    if (c.isFat32) {
      EXPECT_EQ(intact.backupStatus, ComponentStatus::Kept);
      EXPECT_EQ(intact.backupLba, kStart + 6);
    }

    // A damaged cluster size: the sector is replaced.
    BootSector damaged = tool;
    damaged[13] = 0;
    disk.setSector(kStart, damaged);
    testutil::clearLog();
    BootReconstruction repaired = rebuild(changes);
    EXPECT_EQ(repaired.bootStatus, ComponentStatus::Replaced);
    const LayoutChange* change = changeAt(changes, kStart);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->oldSector, damaged);
    FAT_FS_PARAMS fixed;
    ASSERT_TRUE(makeFatFsParams(kStart, view(change->newSector), fixed));
    EXPECT_EQ(fixed, params);
    if (c.isFat32) {
      // The intact backup differs in nothing, so it is what the boot sector becomes, boot code and all.
      EXPECT_EQ(change->newSector, tool);
      EXPECT_EQ(change->description, "Boot Sector FAT32 (LBA:2048)");
      EXPECT_EQ(repaired.backupStatus, ComponentStatus::Kept);
      EXPECT_EQ(changes.size(), 1u);
      EXPECT_TRUE(logHas("DL(708): (LBA:2048) filling boot sector with zeroes\n"));
      EXPECT_TRUE(logHas("DL(747): (LBA:2054) using backup boot sector\n"));
      EXPECT_TRUE(logHas("DL(719): using default LBA for backup 2054\n"));
    } else {
      // Boot code and serial go: the replacement holds only synthesized fields.
      EXPECT_TRUE(std::all_of(change->newSector.begin() + 90, change->newSector.begin() + 510,
                              [](uint8_t b) { return b == 0; }));
      EXPECT_EQ(change->description, std::string("Boot Sector ") + c.name + " (LBA:2048)");
      EXPECT_TRUE(logHas("DL(554): (LBA:2048) filling sector with zeroes\n"));
    }
    // Reconstruction only reads.
    EXPECT_EQ(testutil::readFile(disk.path()), disk.bytes());
  }
}

TEST(BootBuildImage, UnreadableBootSectorsLeaveTheStatusesAtZero) {
  VolumeDisk disk(69632, mkfsVfat(kFatCases[2]));
  ASSERT_TRUE(disk.made()) << "mkfs.vfat is needed";
  FAT_FS_PARAMS params;
  ASSERT_TRUE(makeFatFsParams(kStart, view(disk.sector(kStart)), params));
  FsCandidate evidence = evidenceFromFatParams(params);
  auto driver = disk.driver();
  std::vector<LayoutChange> changes;

  // A backup beyond the end of the Source: nothing is recorded, not even the main sector's repair.
  BootSector damaged = disk.sector(kStart);
  damaged[13] = 0;
  disk.setSector(kStart, damaged);
  evidence.hasBootBackup = true;
  evidence.bootBackupLba = kStart + 69632 + 10;
  testutil::clearLog();
  BootReconstruction r = reconstructFat32(evidence, *driver, changes);
  EXPECT_EQ(r.bootStatus, ComponentStatus::NotApplicable);
  EXPECT_EQ(r.backupStatus, ComponentStatus::NotApplicable);
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(logHas("DL(722): " + std::to_string(evidence.bootBackupLba) + "\n"));

  FsCandidate outside = evidence;
  outside.lba = kStart + 69632 + 5;
  testutil::clearLog();
  r = reconstructFat1216(outside, *driver, changes, false);
  EXPECT_EQ(r.bootStatus, ComponentStatus::NotApplicable);
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(logHas("DL(548): " + std::to_string(outside.lba) + "\n"));
}

namespace {

const char* kMkntfs = "mkntfs -F -Q -q -c 4096 -s 512 -p 2048 -H 255 -S 63 vol.img";
constexpr uint32_t kNtfsSectors = 32768;

// Sets the low byte of the $Volume record's flags the way a mounted,
// not-cleanly-unmounted volume leaves it.
bool markDirty(std::vector<uint8_t>& record) {
  Array a(record.data(), static_cast<uint32_t>(record.size()));
  ntfs::FileRecordHeader header;
  if (!ntfs::applyFixup(a, true) || !ntfs::parseFileRecordHeader(a, header)) return false;
  bool marked = false;
  ntfs::walkAttributes(a, header, [&](const ntfs::AttributeHeader& attribute) {
    ntfs::ResidentValue value;
    if (attribute.type == ntfs::kAttrVolumeInformation && ntfs::residentValue(a, attribute, value)) {
      a.setU8(value.offset + 10, 0x01);
      marked = true;
    }
    return !marked;
  });
  return marked && ntfs::applyFixup(a, false);
}

}  // namespace

TEST(BootBuildImage, NtfsSectorOfTheToolAgreesAndDamageIsRepairedFromTheOtherCopy) {
  VolumeDisk disk(kNtfsSectors, kMkntfs);
  ASSERT_TRUE(disk.made()) << "mkntfs is needed";
  const BootSector tool = disk.sector(kStart);
  NTFS_FS_PARAMS params;
  ASSERT_TRUE(makeNtfsFsParams(kStart, view(tool), params));
  const FsCandidate evidence = evidenceFromNtfsParams(params);
  EXPECT_EQ(evidence.layoutSectors, kNtfsSectors);

  BootSector overTool = tool;
  buildNtfsBoot(evidence, overTool, BootBuildSettings{});
  for (size_t i = 0; i < 512; ++i) EXPECT_EQ(overTool[i], tool[i]) << "byte " << i;
  BootSector overZeros{};
  buildNtfsBoot(evidence, overZeros, BootBuildSettings{});
  NTFS_FS_PARAMS rebuilt;
  ASSERT_TRUE(makeNtfsFsParams(kStart, view(overZeros), rebuilt));
  EXPECT_EQ(rebuilt, params);
  // Everything up to the volume serial comes from the rules.
  for (uint32_t i = 0; i < 72; ++i) EXPECT_EQ(overZeros[i], tool[i]) << "byte " << i;

  std::vector<LayoutChange> changes;
  {
    auto driver = disk.driver();
    testutil::clearLog();
    BootReconstruction r = reconstructNtfs(evidence, *driver, changes);
    EXPECT_EQ(r.bootStatus, ComponentStatus::Kept);
    EXPECT_EQ(r.backupStatus, ComponentStatus::Kept);
    EXPECT_EQ(r.backupLba, kStart + kNtfsSectors - 1);
    EXPECT_TRUE(changes.empty());
    // A freshly made volume is clean.
    EXPECT_TRUE(logHas("DL(912): !clear_NTFS_chkdsk_flag\n"));
  }

  // A damaged backup is replaced by the intact main sector.
  const uint32_t backupLba = kStart + kNtfsSectors - 1;
  BootSector damaged = disk.sector(backupLba);
  damaged[40] ^= 0xFF;
  disk.setSector(backupLba, damaged);
  auto driver = disk.driver();
  BootReconstruction r = reconstructNtfs(evidence, *driver, changes);
  EXPECT_EQ(r.bootStatus, ComponentStatus::Kept);
  EXPECT_EQ(r.backupStatus, ComponentStatus::Replaced);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].lba, backupLba);
  EXPECT_EQ(changes[0].newSector, tool);
  EXPECT_EQ(changes[0].oldSector, damaged);
  EXPECT_EQ(changes[0].description, "Boot Sector Backup NTFS (LBA:" + std::to_string(backupLba) + ")");
}

TEST(BootBuildImage, DirtyVolumeRecordIsClearedInBothCopies) {
  VolumeDisk disk(kNtfsSectors, kMkntfs);
  ASSERT_TRUE(disk.made()) << "mkntfs is needed";
  NTFS_FS_PARAMS params;
  ASSERT_TRUE(makeNtfsFsParams(kStart, view(disk.sector(kStart)), params));
  const FsCandidate evidence = evidenceFromNtfsParams(params);
  const uint64_t recordLba = evidence.mftLba + 3 * evidence.ntfsRecordSectors;
  const uint64_t mirrorLba = evidence.mftMirrLba + 3 * evidence.ntfsRecordSectors;
  const size_t recordBytes = evidence.ntfsRecordSectors * 512;
  auto begin = disk.bytes().begin() + static_cast<std::ptrdiff_t>(recordLba * 512);
  const std::vector<uint8_t> clean(begin, begin + static_cast<std::ptrdiff_t>(recordBytes));
  std::vector<uint8_t> dirty = clean;
  ASSERT_TRUE(markDirty(dirty));
  std::copy(dirty.begin(), dirty.end(), begin);
  disk.save();

  std::vector<LayoutChange> changes;
  auto driver = disk.driver();
  reconstructNtfs(evidence, *driver, changes);
  // One sector holds the flag: it and its mirror copy are recorded.
  ASSERT_EQ(changes.size(), 2u);
  uint64_t sector = changes[0].lba - recordLba;
  ASSERT_LT(sector, evidence.ntfsRecordSectors);
  EXPECT_EQ(changes[0].description, "Volume Information (LBA:" + std::to_string(recordLba + sector) + ")");
  EXPECT_EQ(changes[1].lba, mirrorLba + sector);
  EXPECT_EQ(changes[1].description, "Volume Information Mirror (LBA:" + std::to_string(mirrorLba + sector) + ")");
  EXPECT_EQ(changes[1].newSector, changes[0].newSector);
  EXPECT_EQ(0, std::memcmp(changes[0].oldSector.data(), dirty.data() + sector * 512, 512));
  // Applied to the record, the change gives back the clean record exactly,
  // update sequence included.
  std::vector<uint8_t> applied = dirty;
  std::memcpy(applied.data() + sector * 512, changes[0].newSector.data(), 512);
  EXPECT_EQ(applied, clean);

  // clearVolumeDirty refuses what is not a file record.
  std::vector<uint8_t> garbage(recordBytes, 0x41);
  EXPECT_FALSE(clearVolumeDirty(garbage.data(), static_cast<uint32_t>(garbage.size())));
  std::vector<uint8_t> shortRecord(dirty.begin(), dirty.begin() + 512);
  EXPECT_FALSE(clearVolumeDirty(shortRecord.data(), static_cast<uint32_t>(shortRecord.size())));
}
