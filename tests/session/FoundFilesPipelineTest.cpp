// "Found Files" on the Select Partition page: its tree is built from the
// analysis' list of files found by content and replaces the current tree.
#include <gtest/gtest.h>

#include "main/DataDirectory.h"
#include "main/Errors.h"
#include "session/Analyzer.h"
#include "storage/ReaderFile.h"
#include "support/ScanDisk.h"
#include "support/TestUtil.h"

using scantest::ScanDisk;

TEST(AnalysisPipeline, FoundFilesReplaceTheCurrentTree) {
  const ScanDisk& disk = ScanDisk::get();
  auto file = std::make_shared<dt::ReaderFile>();
  ASSERT_TRUE(file->open(disk.imagePath()));
  Analyzer analyzer;
  analyzer.reset(std::make_shared<Driver>(file, 512));
  const uint32_t fat32 = disk.partStart(3);
  analyzer.quickScan(fat32, analyzer.probeStartSector(fat32), nullptr);
  analyzer.createCollectionAndLayout();
  ASSERT_FALSE(analyzer.selectPartitionList().empty());
  analyzer.selectFileSystem(analyzer.selectPartitionList()[0]);
  const tree::MapHandle fatTree = analyzer.buildTreeForSelection();
  ASSERT_TRUE(fatTree);

  FoundFile photo;
  photo.offset = uint64_t{fat32} * 512;
  photo.size = 4096;
  photo.setType("jpeg");
  analyzer.foundFiles().push_back(photo);
  analyzer.selectFileSystem(nullptr);

  // Without its folder description the tree is not built; the FAT tree stays.
  setDataDirectory(testutil::TempDir().path());
  EXPECT_THROW(analyzer.buildTreeForSelection(), InternalError);
  EXPECT_EQ(analyzer.currentTree(), fatTree);

  setDataDirectory(TOLVEX_SOURCE_DIR "/data");
  const tree::MapHandle found = analyzer.buildTreeForSelection();
  setDataDirectory("");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->fsKind(), FsKind::Found);
  EXPECT_EQ(analyzer.currentTree(), found);
  const tree::Node* root = found->getNode(tree::KEY_FOUND_FILES_ROOT);
  ASSERT_NE(root, nullptr);
  const tree::Node* jpeg = found->getNode(root->elem(0).Address);  // Pictures
  ASSERT_NE(jpeg, nullptr);
  EXPECT_EQ(found->getNode(jpeg->elem(0).Address)->elem(0).Name, std::to_string(fat32) + ".jpeg");
}
