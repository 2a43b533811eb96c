// From a scan to the Select Partition list and the chosen tree, on the
// partitioned fixture disk.
#include <gtest/gtest.h>

#include "support/ScanDisk.h"
#include "main/Settings.h"
#include "session/Analyzer.h"
#include "discovery/FileSystemInfo.h"
#include "storage/ReaderFile.h"
#include "tree/MapIterator.h"

using scantest::ScanDisk;

namespace {

std::shared_ptr<Driver> diskDriver() {
  auto file = std::make_shared<dt::ReaderFile>();
  EXPECT_TRUE(file->open(ScanDisk::get().imagePath()));
  auto driver = std::make_shared<Driver>(file, 512);
  driver->facts().savedLabel = "fixture";
  driver->facts().usesPartitionTables = true;
  return driver;
}

std::vector<uint32_t> listedStarts(const Analyzer& analyzer) {
  std::vector<uint32_t> starts;
  for (const LayoutEntry* entry : analyzer.selectPartitionList()) starts.push_back(entry->lba);
  return starts;
}

}  // namespace

TEST(AnalysisPipeline, QuickScanOfAnIntactFat32VolumeListsItOnce) {
  const ScanDisk& disk = ScanDisk::get();
  Analyzer analyzer;
  analyzer.reset(diskDriver());
  uint32_t fat32 = disk.partStart(3);
  const VolumeParams probe = analyzer.probeStartSector(fat32);
  ASSERT_EQ(volumeKind(probe), FsKind::FAT);
  analyzer.quickScan(fat32, probe, nullptr);
  analyzer.createCollectionAndLayout();
  // The boot sector and its backup at +6 both read as volumes; only the real one is offered.
  EXPECT_EQ(listedStarts(analyzer), std::vector<uint32_t>{fat32});
  EXPECT_EQ(fileSystemDisplayName(*analyzer.selectPartitionList()[0]), "FAT32 File System");

  // The option passed in decides, whatever Preferences hold.
  Settings::instance().setFilterInvalidFileSystems(true);
  AnalyzerLayoutOptions unfilteredOptions;
  unfilteredOptions.filterInvalidFileSystems = false;
  analyzer.createCollectionAndLayout(unfilteredOptions);
  std::vector<uint32_t> unfiltered = listedStarts(analyzer);
  EXPECT_GT(unfiltered.size(), 1u);
  EXPECT_NE(std::find(unfiltered.begin(), unfiltered.end(), fat32), unfiltered.end());
}

TEST(AnalysisPipeline, DeepScanListsEveryVolumeAndBuildsTheChosenTree) {
  const ScanDisk& disk = ScanDisk::get();
  Analyzer analyzer;
  analyzer.reset(diskDriver());
  analyzer.setPatternsFile(std::string(TOLVEX_SOURCE_DIR) + "/data/cbr.files");
  analyzer.scan(0, disk.number("disk_sectors"), nullptr);
  analyzer.createCollectionAndLayout();
  EXPECT_EQ(listedStarts(analyzer),
            (std::vector<uint32_t>{disk.partStart(1), disk.partStart(2), disk.partStart(3), disk.partStart(5)}));

  // The FAT16 volume: its root lists what mtools put there.
  analyzer.selectFileSystem(analyzer.selectPartitionList()[1]);
  tree::MapHandle map = analyzer.buildTreeForSelection();
  ASSERT_TRUE(map);
  EXPECT_EQ(analyzer.currentTree(), map);
  tree::IteratorHandle it = tree::createIterator(*map, tree::ElemRef{tree::KEY_TOP, 0}, true, false);
  ASSERT_TRUE(it->toFirstChild());
  std::set<std::string> names;
  do names.insert(it->name());
  while (it->next());
  EXPECT_TRUE(names.count("SUBDIR"));
  EXPECT_TRUE(names.count("README.TXT"));
  EXPECT_TRUE(names.count("A long file name.bin"));

  // The NTFS volume, fresh from mkntfs: its root lists the system files, and
  // its tree replaces the FAT one.
  analyzer.selectFileSystem(analyzer.selectPartitionList()[3]);
  tree::MapHandle ntfs = analyzer.buildTreeForSelection();
  ASSERT_TRUE(ntfs);
  EXPECT_EQ(analyzer.currentTree(), ntfs);
  tree::IteratorHandle root = tree::createIterator(*ntfs, tree::ElemRef{tree::KEY_TOP, 0}, true, false);
  ASSERT_TRUE(root->toFirstChild());
  names.clear();
  do names.insert(root->name());
  while (root->next());
  EXPECT_TRUE(names.count("$MFT"));
  EXPECT_TRUE(names.count("$Volume"));

  // A new Source forgets everything about the old one.
  analyzer.reset(diskDriver());
  EXPECT_TRUE(analyzer.selectPartitionList().empty());
  EXPECT_FALSE(analyzer.currentTree());
  EXPECT_TRUE(analyzer.results().bootSectors.empty());
}
