// The sector scanner over the partitioned fixture disk: what a Deep Scan and a
// Quick Scan find, resuming, and unreadable sectors; and over a GPT disk, how
// its table is counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/ScanDisk.h"
#include "main/DataDirectory.h"
#include "main/Settings.h"
#include "ondisk/fat/FatBoot.h"
#include "session/Analyzer.h"
#include "scan/ScScanner.h"
#include "storage/ReaderFaulty.h"
#include "storage/ReaderFile.h"
#include "storage/ReaderMemory.h"
#include "support/TestUtil.h"

using scantest::ScanDisk;

namespace {

class CountingInterface : public FrTreeInterface {
 public:
  explicit CountingInterface(int answer) : answer_(answer) {}
  int message(bool question, const std::string& text, bool, const char*) override {
    if (question) ++questions;
    last = text;
    return answer_;
  }
  std::shared_ptr<ProgressBoxIC> createProgress(const std::string&) override {
    return std::make_shared<ProgressBoxIC>();
  }
  int questions = 0;
  std::string last;

 private:
  int answer_;
};

// Records the counters the scan page would show.
class Counters : public InterfaceCallback {
 public:
  void setValue(uint64_t kind, uint64_t value) override {
    if (kind < 9) values[kind] = value;
  }
  uint64_t values[9] = {};
};

dt::ReaderPtr openDisk() {
  auto file = std::make_shared<dt::ReaderFile>();
  EXPECT_TRUE(file->open(ScanDisk::get().imagePath()));
  return file;
}

DriverPtr diskDriver(dt::ReaderPtr reader) {
  auto driver = std::make_shared<Driver>(std::move(reader), 512);
  driver->facts().savedLabel = "fixture";
  return driver;
}

std::string patternsFile() { return std::string(TOLVEX_SOURCE_DIR) + "/data/cbr.files"; }

// Every hit of a scan in one comparable form.
struct Hits {
  std::vector<uint32_t> tables, boots, fats, dirs, systemRecords, recordRuns;
  std::vector<UnreadableRange> unreadable;
  bool operator==(const Hits&) const = default;
};

Hits hitsOf(const ScanResults& r) {
  Hits h;
  for (const auto& [lba, v] : r.partitionTables) h.tables.push_back(lba);
  for (const auto& [lba, v] : r.bootSectors) h.boots.push_back(lba);
  for (const auto& [lba, v] : r.fatStarts) h.fats.push_back(lba);
  for (const auto& [lba, v] : r.directoryRuns) h.dirs.push_back(lba);
  for (const auto& [lba, v] : r.ntfsSystemRecords) h.systemRecords.push_back(lba);
  for (const auto& [lba, v] : r.ntfsRecordRuns) h.recordRuns.push_back(lba);
  h.unreadable = r.unreadable.known();
  return h;
}

bool contains(const std::vector<uint32_t>& list, uint64_t lba) {
  return std::find(list.begin(), list.end(), lba) != list.end();
}

}  // namespace

TEST(SectorScanner, DeepScanFindsEveryStructureOfTheDisk) {
  const ScanDisk& disk = ScanDisk::get();
  Analyzer analyzer;
  analyzer.reset(diskDriver(openDisk()));
  analyzer.setPatternsFile(patternsFile());
  Counters counters;
  uint64_t total = disk.number("disk_sectors");
  ASSERT_EQ(analyzer.scan(0, total, &counters), total);
  const ScanResults& r = analyzer.results();
  Hits h = hitsOf(r);

  // The MBR and the extended boot record that links the logical drive.
  EXPECT_TRUE(contains(h.tables, 0));
  EXPECT_TRUE(contains(h.tables, disk.partStart(4)));
  for (int p : {1, 2, 3, 5}) EXPECT_TRUE(contains(h.boots, disk.partStart(p))) << "partition " << p;
  uint32_t fat32 = disk.partStart(3);
  EXPECT_TRUE(contains(h.boots, fat32 + 6)) << "FAT32 backup boot sector";
  // NTFS keeps a copy of its boot sector after the volume's last sector.
  uint32_t ntfsStart = disk.partStart(5);
  const BootParams& ntfsBoot = r.bootSectors.at(ntfsStart).params;
  ASSERT_EQ(ntfsBoot.kind, FsKind::NTFS);
  EXPECT_TRUE(contains(h.boots, ntfsStart + ntfsBoot.ntfs.totalSectors));

  // Both FAT copies of every FAT volume start where its boot sector says.
  for (int p : {1, 2, 3}) {
    const BootParams& boot = r.bootSectors.at(disk.partStart(p)).params;
    ASSERT_EQ(boot.kind, FsKind::FAT);
    uint32_t fat = disk.partStart(p) + boot.fat.reservedSectors;
    EXPECT_TRUE(contains(h.fats, fat)) << "partition " << p;
    EXPECT_TRUE(contains(h.fats, fat + boot.fat.sectorsPerFAT)) << "partition " << p;
    // The root directory starts a run of its own.
    uint32_t root = p == 3 ? disk.partStart(p) + boot.fat.dataLbaOffset  // cluster 2 on this FAT32
                           : disk.partStart(p) + boot.fat.rootDirectoryLbaOffset;
    EXPECT_TRUE(contains(h.dirs, root)) << "partition " << p;
  }
  // The FAT16 root holds 25 entries: one run of two sectors, the first one full.
  const BootParams& fat16 = r.bootSectors.at(disk.partStart(2)).params;
  const DirectoryRun& root16 = r.directoryRuns.at(disk.partStart(2) + fat16.fat.rootDirectoryLbaOffset);
  EXPECT_EQ(root16.sectors, 2u);
  EXPECT_FALSE(root16.isFirst);

  // $MFT, $MFTMirr and $Bitmap, with the clusters the tools reported; the
  // mirror repeats the first two.
  uint32_t spc = ntfsBoot.ntfs.sectorsPerCluster;
  uint32_t mft = ntfsStart + disk.number("ntfs.mft_lcn") * spc;
  uint32_t mirr = ntfsStart + disk.number("ntfs.mftmirr_lcn") * spc;
  uint32_t recordSectors = disk.number("ntfs.record_size") / 512;
  ASSERT_TRUE(r.ntfsSystemRecords.count(mft));
  EXPECT_EQ(r.ntfsSystemRecords.at(mft).which, NtfsSystemRecord::MFT);
  EXPECT_EQ(r.ntfsSystemRecords.at(mft).firstLcn, disk.number("ntfs.mft_lcn"));
  ASSERT_TRUE(r.ntfsSystemRecords.count(mft + recordSectors));
  EXPECT_EQ(r.ntfsSystemRecords.at(mft + recordSectors).which, NtfsSystemRecord::MFTMirr);
  EXPECT_EQ(r.ntfsSystemRecords.at(mft + recordSectors).firstLcn, disk.number("ntfs.mftmirr_lcn"));
  ASSERT_TRUE(r.ntfsSystemRecords.count(mft + 6 * recordSectors));
  EXPECT_EQ(r.ntfsSystemRecords.at(mft + 6 * recordSectors).which, NtfsSystemRecord::Bitmap);
  ASSERT_TRUE(r.ntfsSystemRecords.count(mirr));
  EXPECT_EQ(r.ntfsSystemRecords.at(mirr).which, NtfsSystemRecord::MFT);
  // The MFT's records form one run starting at record 0.
  ASSERT_TRUE(r.ntfsRecordRuns.count(mft));
  EXPECT_EQ(r.ntfsRecordRuns.at(mft).recordSectors, recordSectors);
  EXPECT_GE(r.ntfsRecordRuns.at(mft).count, 16u);
  EXPECT_TRUE(h.unreadable.empty());

  // The counters the scan page shows agree with the containers.
  EXPECT_EQ(counters.values[2], r.partitionTables.size());
  EXPECT_EQ(counters.values[3], r.bootSectors.size());
  EXPECT_EQ(counters.values[4], r.fatStarts.size());
  EXPECT_EQ(counters.values[5], r.directoryRuns.size());
  EXPECT_EQ(counters.values[7], r.ntfsRecordCount());
  EXPECT_EQ(analyzer.extent().endLba, total);
  EXPECT_FALSE(analyzer.saved());
}

TEST(SectorScanner, StoppedAndResumedScanFindsWhatOneRunFinds) {
  uint64_t total = ScanDisk::get().number("disk_sectors");
  Analyzer whole;
  whole.reset(diskDriver(openDisk()));
  whole.setPatternsFile(patternsFile());
  whole.scan(0, total, nullptr);

  // Cut inside the FAT32 volume and inside the MFT record run.
  for (uint64_t cut : {uint64_t{ScanDisk::get().partStart(3) + 40}, uint64_t{total - 9000}, uint64_t{1000}}) {
    Analyzer pieces;
    pieces.reset(diskDriver(openDisk()));
    pieces.setPatternsFile(patternsFile());
    pieces.scan(0, cut, nullptr);
    pieces.scan(cut, total - cut, nullptr);
    EXPECT_EQ(hitsOf(pieces.results()), hitsOf(whole.results())) << "cut at " << cut;
    EXPECT_EQ(pieces.results().ntfsRecordCount(), whole.results().ntfsRecordCount());
    // Scanning again from an earlier point first drops what lies after it.
    pieces.scan(cut / 2, total - cut / 2, nullptr);
    EXPECT_EQ(hitsOf(pieces.results()), hitsOf(whole.results())) << "rescan from " << cut / 2;
  }
}

// The OEM character set passed in decides which sectors are directories: a
// short name of two bytes unassigned in Shift-JIS is plain text in CP437.
TEST(SectorScanner, TheOemCharsetPassedInDecidesWhichSectorsAreDirectories) {
  const ScanDisk& disk = ScanDisk::get();
  FAT_FS_PARAMS fat12;
  ASSERT_TRUE(makeFatFsParams(disk.partStart(1), scantest::view(disk.sector(disk.partStart(1))), fat12));
  scantest::Sector root = disk.sector(fat12.rootDirLba);
  bool patched = false;
  for (uint32_t at = 0; at < kSectorSize && !patched; at += 32) {
    if (std::string(root.begin() + at, root.begin() + at + 11) != "README  TXT") continue;
    root[at] = 0x81;
    root[at + 1] = 0xAD;
    patched = true;
  }
  ASSERT_TRUE(patched);
  constexpr uint64_t kRootAt = 8;
  std::vector<uint8_t> image(32 * kSectorSize, 0);
  std::copy(root.begin(), root.end(), image.begin() + kRootAt * kSectorSize);
  for (const auto& [charset, directory] : {std::pair{"CP437", true}, std::pair{"CP932", false}}) {
    Analyzer analyzer;
    analyzer.reset(diskDriver(std::make_shared<dt::ReaderMemory>(image)));
    analyzer.setPatternsFile(patternsFile());
    AnalyzerScanOptions options;
    options.oemCharset = charset;
    analyzer.scan(0, 32, nullptr, options);
    EXPECT_EQ(analyzer.results().directoryRuns.count(kRootAt), directory ? 1u : 0u) << charset;
  }
}

TEST(SectorScanner, UnreadableSectorsInBothReadErrorModes) {
  const ScanDisk& disk = ScanDisk::get();
  uint32_t fat32 = disk.partStart(3);
  struct Case {
    ReadErrorMode mode;
    std::vector<UnreadableRange> expected;
  };
  // Sector mode pins the bad sectors down; block mode gives up on each failed
  // 256-sector chunk, and the two failed chunks touch, so they join.
  ASSERT_EQ(fat32 % 256, 0u);
  const Case cases[] = {
      {kReadErrorSector, {{fat32, 1}, {fat32 + 300, 2}}},
      {kReadErrorBlock, {{fat32, 512}}},
  };
  for (const auto& c : cases) {
    auto faulty = std::make_shared<dt::ReaderFaulty>(openDisk());
    faulty->failSectors(fat32, 1);
    faulty->failSectors(fat32 + 300, 2);
    Analyzer analyzer;
    CountingInterface yes(0);
    analyzer.setUserInterface(&yes);
    analyzer.reset(diskDriver(faulty));
    analyzer.setPatternsFile(patternsFile());
    // The option passed in decides; Preferences say the opposite.
    Settings::instance().setReadErrorMode(c.mode == kReadErrorBlock ? kReadErrorSector : kReadErrorBlock);
    AnalyzerScanOptions options;
    options.readErrorMode = c.mode;
    analyzer.scan(0, disk.number("disk_sectors"), nullptr, options);
    Settings::instance().setReadErrorMode(kReadErrorSector);
    EXPECT_EQ(analyzer.results().unreadable.known(), c.expected) << "mode " << c.mode;
    EXPECT_GE(yes.questions, 2) << "mode " << c.mode;
    EXPECT_NE(yes.last.find(Analyzer::kDeepScanWarning), std::string::npos);
    // The FAT32 boot sector could not be read, so it is not among the hits; its backup is.
    EXPECT_FALSE(analyzer.results().bootSectors.count(fat32));
    EXPECT_TRUE(analyzer.results().bootSectors.count(fat32 + 6) || c.mode == kReadErrorBlock);
  }
}

TEST(SectorScanner, QuickScanReadsOnlyWhatAnIntactVolumeNeeds) {
  const ScanDisk& disk = ScanDisk::get();
  Analyzer analyzer;
  auto reader = std::make_shared<dt::ReaderFaulty>(openDisk());
  analyzer.reset(diskDriver(reader));
  uint32_t fat32 = disk.partStart(3);
  VolumeParams probe = analyzer.probeStartSector(fat32);
  ASSERT_EQ(volumeKind(probe), FsKind::FAT);
  analyzer.quickScan(fat32, probe, nullptr);
  const ScanResults& r = analyzer.results();
  EXPECT_TRUE(r.bootSectors.count(fat32));
  EXPECT_TRUE(r.bootSectors.count(fat32 + 6));
  const FAT_FS_PARAMS fat = std::get<FAT_FS_PARAMS>(probe);
  EXPECT_TRUE(r.fatStarts.count(fat.fatLba));
  EXPECT_TRUE(r.fatStarts.count(fat.fatMirrLba));
  EXPECT_TRUE(r.directoryRuns.count(fat.get_cluster_LBA(fat.rootDirCluster)));
  EXPECT_TRUE(r.partitionTables.empty());  // the MBR lies before the start and was not read
  EXPECT_LE(reader->readCalls(), 8u);
  EXPECT_EQ(analyzer.scanKind(), ScanKind::Quick);

  uint32_t ntfsStart = disk.partStart(5);
  probe = analyzer.probeStartSector(ntfsStart);
  ASSERT_EQ(volumeKind(probe), FsKind::NTFS);
  analyzer.quickScan(ntfsStart, probe, nullptr);
  EXPECT_TRUE(analyzer.results().bootSectors.count(ntfsStart));
  // $MFT, $MFTMirr and $Bitmap among the first seven records, $MFT and $MFTMirr again in the mirror.
  EXPECT_EQ(analyzer.results().ntfsSystemRecords.size(), 5u);
  EXPECT_EQ(volumeKind(analyzer.probeStartSector(1)), FsKind::None);
}

// A GPT is one partition table, counted when the scan reads the header of the
// copy it is read from: the primary, or the backup at the disk's end when the
// primary is gone. Its protective MBR is part of it, not a table of its own.
TEST(SectorScanner, GptCountsOnceWhereItsSoundCopyLies) {
  testutil::TempDir dir;
  ASSERT_EQ(testutil::run(testutil::fixture("make_gpt_disk.sh") + " '" + dir.path() + "'"), 0);
  const std::vector<uint8_t> made = testutil::readFile(dir.file("disk.img"));
  const uint64_t total = made.size() / 512;
  struct Case {
    const char* name;
    bool primaryZeroed;
    uint64_t scanned;
    std::vector<uint32_t> tables;
  };
  const Case cases[] = {
      {"as made", false, total, {1}},
      {"primary zeroed", true, total, {static_cast<uint32_t>(total - 1)}},
      {"primary zeroed, the scan stops short of the backup", true, total - 40, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = made;
    if (c.primaryZeroed) std::fill(bytes.begin() + 512, bytes.begin() + 34 * 512, 0);
    Analyzer analyzer;
    analyzer.reset(diskDriver(std::make_shared<dt::ReaderMemory>(std::move(bytes))));
    analyzer.setPatternsFile(patternsFile());
    Counters counters;
    ASSERT_EQ(analyzer.scan(0, c.scanned, &counters), c.scanned);
    EXPECT_EQ(hitsOf(analyzer.results()).tables, c.tables);
    EXPECT_EQ(counters.values[2], c.tables.size());
  }
}
