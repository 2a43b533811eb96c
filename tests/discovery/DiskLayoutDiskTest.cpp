// The layout of the partitioned fixture disk, intact and damaged: which
// volumes it lists, what the rebuilt tables and boot sectors hold, and that
// the Source image is never touched.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/ScanDisk.h"
#include "session/Analyzer.h"
#include "discovery/DiskLayout.h"
#include "ondisk/mbr/PartitionTable.h"
#include "discovery/Views.h"
#include "storage/ReaderFile.h"
#include "support/TestUtil.h"

using scantest::ScanDisk;
using scantest::zeroSectors;

namespace {

// A deep scan of an image followed by the collection, filter, selection and
// layout stages of the analysis.
struct LaidOut {
  std::unique_ptr<Analyzer> analyzer = std::make_unique<Analyzer>();
  std::string report;
  const Driver& driver() const { return analyzer->driver(); }
  const DiskLayout& layout() const { return analyzer->layout(); }
  const std::vector<LayoutChange>& changes() const { return analyzer->changes(); }
};

std::unique_ptr<LaidOut> layOut(const std::string& imagePath) {
  auto l = std::make_unique<LaidOut>();
  auto file = std::make_shared<dt::ReaderFile>();
  EXPECT_TRUE(file->open(imagePath));
  l->analyzer->reset(std::make_shared<Driver>(file, 512));
  l->analyzer->setPatternsFile(std::string(TOLVEX_SOURCE_DIR) + "/data/cbr.files");
  const uint64_t total = ScanDisk::get().number("disk_sectors");
  EXPECT_EQ(l->analyzer->scan(0, total, nullptr), total);
  const Driver& driver = l->analyzer->driver();
  CreateFSCollectionParameters params(l->analyzer->results(), driver, CreateFSCollectionParameters::defaultSearchWindow(driver));
  createFsCollection(l->analyzer->collection(), params);
  FsCollection thin, filtered;
  filterThinEvidence(thin, l->analyzer->collection(), driver);
  filterKind(filtered, thin, driver);
  for (FsCandidate& cand : filtered.candidates()) {
    FsKind kind = systemIdToKind(candidateSystemId(cand)).first;
    cand.selected = kind == FsKind::FAT || kind == FsKind::NTFS;
  }
  buildLayout(l->analyzer->layout(), filtered, driver.sectorCount() - 1, true);
  std::ostringstream report;
  applyLayout(l->analyzer->layout(), driver, l->analyzer->changes(), report, true);
  l->report = report.str();
  return l;
}

std::vector<uint32_t> startsOf(const DiskLayout& layout) {
  std::vector<uint32_t> starts;
  for (const LayoutEntry* entry : layout.fileSystems()) starts.push_back(entry->lba);
  return starts;
}

const LayoutChange* changeAt(const LaidOut& l, uint32_t lba) { return findChange(lba, l.changes()); }

// The size the volume's own boot sector states (NTFS counts its backup sector).
uint32_t statedSize(int part) {
  const ScanDisk& disk = ScanDisk::get();
  std::optional<BootParams> boot = decodeBoot(scantest::view(disk.sector(disk.partStart(part))));
  EXPECT_TRUE(boot.has_value());
  if (!boot) return 0;
  return boot->kind == FsKind::NTFS ? static_cast<uint32_t>(boot->ntfs.totalSectors + 1) : boot->fat.totalSectors;
}

LayoutSlot volumeSlot(uint8_t id, int part) { return {id, ScanDisk::get().partStart(part), statedSize(part)}; }

std::array<LayoutSlot, 4> slotsOf(std::initializer_list<LayoutSlot> list) {
  std::array<LayoutSlot, 4> slots{};
  std::copy(list.begin(), list.end(), slots.begin());
  return slots;
}

std::array<LayoutSlot, 4> decodedSlots(const BootSector& sector) {
  PartitionTableRecord record = decodePartitionTable(ConstArray(sector.data(), 512), 0);
  std::array<LayoutSlot, 4> slots{};
  for (int i = 0; i < 4; ++i) slots[i] = {record.slots[i].systemId, record.slots[i].startLba, record.slots[i].sectors};
  return slots;
}

// A damaged copy of the fixture that lives as long as the test.
struct DamagedCopy {
  testutil::TempDir dir;
  std::string image = dir.file("disk.img");
  explicit DamagedCopy(const std::vector<uint32_t>& zeroed) {
    std::filesystem::copy_file(ScanDisk::get().imagePath(), image);
    zeroSectors(image, zeroed);
  }
  void patch(uint32_t lba, uint32_t offset, const std::vector<uint8_t>& bytes) {
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(lba) * 512 + offset);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good());
  }
};

// The whole image, read in one go (the images are a few dozen MiB).
std::string imageBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<uint8_t> le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// CHS bytes of an LBA on a 255-head, 63-sector disk (all below cylinder 1024 here).
std::vector<uint8_t> chs(uint32_t lba) {
  uint32_t c = lba / (255 * 63), h = (lba / 63) % 255, s = lba % 63 + 1;
  return {static_cast<uint8_t>(h), static_cast<uint8_t>(s | ((c >> 2) & 0xC0)), static_cast<uint8_t>(c)};
}

}  // namespace

TEST(DiskLayoutDisk, IntactDiskListsEveryVolumeInItsTable) {
  const ScanDisk& disk = ScanDisk::get();
  auto l = layOut(disk.imagePath());
  std::vector<uint32_t> want = {disk.partStart(1), disk.partStart(2), disk.partStart(3), disk.partStart(5)};
  EXPECT_EQ(startsOf(l->layout()), want);
  const uint32_t ebr = disk.partStart(4);
  for (int p : {1, 2, 3, 5}) {
    const LayoutEntry& entry = *l->layout().find(disk.partStart(p));
    EXPECT_EQ(entry.layoutSectors, statedSize(p)) << "partition " << p;
    EXPECT_EQ(entry.pLba, p == 5 ? ebr : 0u) << "partition " << p;
  }
  // mkfs leaves a few sectors of each FAT partition unused, so the slots carry
  // the file systems' own sizes; the extended slot runs to the end of the disk.
  const LayoutEntry* mbr = l->layout().find(0);
  ASSERT_TRUE(mbr && mbr->isTable);
  EXPECT_EQ(mbr->tableSlots, slotsOf({volumeSlot(0x01, 1), volumeSlot(0x04, 2), volumeSlot(0x0C, 3),
                                      {0x0F, ebr, disk.partSize(4)}}));
  const LayoutEntry* ext = l->layout().find(ebr);
  ASSERT_TRUE(ext && ext->isTable);
  EXPECT_EQ(ext->tableSlots, slotsOf({volumeSlot(0x07, 5)}));
  // The intact FAT boot sectors (and the FAT32 backup) agree with their synthesis.
  for (uint32_t lba : {disk.partStart(1), disk.partStart(2), disk.partStart(3), disk.partStart(3) + 6})
    EXPECT_EQ(changeAt(*l, lba), nullptr) << "LBA " << lba;
  for (int p : {1, 2, 3}) {
    const LayoutEntry& entry = *l->layout().find(disk.partStart(p));
    EXPECT_EQ(entry.bootStatus, ComponentStatus::Kept) << "partition " << p;
  }
  EXPECT_EQ(l->layout().find(disk.partStart(3))->backupStatus, ComponentStatus::Kept);
}

TEST(DiskLayoutDisk, MbrThatAlreadyDescribesTheVolumesIsKeptWhole) {
  const ScanDisk& disk = ScanDisk::get();
  // The MBR a partitioning tool writes for partitions exactly as large as their file systems.
  DamagedCopy copy({});
  for (int p : {1, 2, 3}) {
    const uint32_t entry = 446 + 16 * (p - 1);
    copy.patch(0, entry + 5, chs(disk.partStart(p) + statedSize(p) - 1));
    copy.patch(0, entry + 12, le32(statedSize(p)));
  }
  auto l = layOut(copy.image);
  EXPECT_EQ(changeAt(*l, 0), nullptr) << "boot code, disk signature, types and boot flags all stay";
  EXPECT_EQ(l->layout().find(disk.partStart(2))->ptStatus, ComponentStatus::Kept);
}

TEST(DiskLayoutDisk, ZeroedMbrIsRebuiltFromTheVolumesWithoutTouchingTheSource) {
  const ScanDisk& disk = ScanDisk::get();
  DamagedCopy copy({0});
  const std::string before = imageBytes(copy.image);
  auto l = layOut(copy.image);
  EXPECT_TRUE(imageBytes(copy.image) == before) << "the Source image must never be written";

  // Without its entry the FAT12 volume counts as a stray and is filtered out.
  std::vector<uint32_t> want = {disk.partStart(2), disk.partStart(3), disk.partStart(5)};
  EXPECT_EQ(startsOf(l->layout()), want);
  const LayoutChange* mbr = changeAt(*l, 0);
  ASSERT_NE(mbr, nullptr);
  EXPECT_EQ(mbr->description, "Partition Table (LBA:0)");
  EXPECT_EQ(mbr->oldSector, BootSector{});
  EXPECT_EQ(decodedSlots(mbr->newSector),
            slotsOf({volumeSlot(0x04, 2), volumeSlot(0x0B, 3), {0x0F, disk.partStart(4), disk.partSize(4)}}));
  for (int p : {2, 3}) EXPECT_EQ(l->layout().find(disk.partStart(p))->ptStatus, ComponentStatus::Replaced);
  EXPECT_NE(l->report.find("Changed from:\n"), std::string::npos);
}

TEST(DiskLayoutDisk, ZeroedFat32BootSectorIsRebuiltWithTheOriginalParameters) {
  const ScanDisk& disk = ScanDisk::get();
  const uint32_t start = disk.partStart(3);
  DamagedCopy copy({start});
  const std::string before = imageBytes(copy.image);
  auto l = layOut(copy.image);
  EXPECT_TRUE(imageBytes(copy.image) == before) << "the Source image must never be written";

  const LayoutEntry& entry = *l->layout().find(start);
  EXPECT_EQ(entry.bootStatus, ComponentStatus::Replaced);
  EXPECT_EQ(entry.backupStatus, ComponentStatus::Kept);
  EXPECT_EQ(changeAt(*l, start + 6), nullptr);
  const LayoutChange* boot = changeAt(*l, start);
  ASSERT_NE(boot, nullptr);
  EXPECT_EQ(boot->description, "Boot Sector FAT32 (LBA:" + std::to_string(start) + ")");
  EXPECT_EQ(boot->oldSector, BootSector{});
  FAT_FS_PARAMS rebuilt, original;
  ASSERT_TRUE(makeFatFsParams(start, ConstArray(boot->newSector.data(), 512), rebuilt));
  scantest::Sector real = disk.sector(start);
  ASSERT_TRUE(makeFatFsParams(start, scantest::view(real), original));
  EXPECT_EQ(rebuilt, original) << rebuilt.text() << "\n--\n" << original.text();
  // The report shows the rebuilt sector against the zeroed one.
  for (const char* line : {"FAT32 Boot Sector (1;102;38;LBA=22528)\nJump Code: ebh 58h 90h (Changed from 00h 00h 00h)\n",
                           "Reserved Sectors: 32 (Changed from 0)\n", "Sector Signature: aa55h (Changed from 0h)\n"})
    EXPECT_NE(l->report.find(line), std::string::npos) << line;
}
