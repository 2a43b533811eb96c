// Each tree the analysis builds speaks for itself: the file browser's Filter
// rows and the grades of its statuses come from the map, whatever its kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/DataDirectory.h"
#include "session/Analyzer.h"
#include "storage/ReaderFile.h"
#include "support/ScanDisk.h"

using scantest::ScanDisk;

namespace {

using tree::StatusGrade;

// The tree of the volume at lba after a Quick Scan; with lba 0 the tree of
// one found photo.
tree::MapHandle treeAt(Analyzer& analyzer, uint32_t lba) {
  auto file = std::make_shared<dt::ReaderFile>();
  EXPECT_TRUE(file->open(ScanDisk::get().imagePath()));
  analyzer.reset(std::make_shared<Driver>(file, 512));
  if (lba == 0) {
    FoundFile photo;
    photo.offset = 4096;
    photo.size = 4096;
    photo.setType("jpeg");
    analyzer.foundFiles().push_back(photo);
    analyzer.selectFileSystem(nullptr);
    setDataDirectory(TOLVEX_SOURCE_DIR "/data");
    tree::MapHandle found = analyzer.buildTreeForSelection();
    setDataDirectory("");
    return found;
  }
  analyzer.quickScan(lba, analyzer.probeStartSector(lba), nullptr);
  analyzer.createCollectionAndLayout();
  if (analyzer.selectPartitionList().empty()) return nullptr;
  analyzer.selectFileSystem(analyzer.selectPartitionList()[0]);
  return analyzer.buildTreeForSelection();
}

struct Vocabulary {
  const char* tree;
  uint32_t lba;
  std::vector<std::string> rows;  // label, then its hide and only bits
  // Grades of STATUS_VALID, STATUS_FOUND, STATUS_INVALID: kept, then deleted.
  StatusGrade kept[3];
  StatusGrade deleted[3];
};

std::vector<std::string> rowsOf(const tree::Map& map) {
  std::vector<std::string> rows;
  for (const tree::FilterRow& row : map.filterRows())
    rows.push_back(std::string(row.label) + " " + std::to_string(row.hideBit) + "/" + std::to_string(row.onlyBit));
  return rows;
}

}  // namespace

TEST(TreeVocabulary, FilterRowsAndGradesComeFromEachTree) {
  const ScanDisk& disk = ScanDisk::get();
  const Vocabulary vocabularies[] = {
      {"FAT32",
       disk.partStart(3),
       {"Files with _Valid FAT 128/256", "_Deleted Files 8/16", "_System Files 32/64", "Files With _Invalid FAT 512/1024",
        "Files With Sector _Errors 2/4"},
       {tree::GRADE_EXCELLENT, tree::GRADE_GOOD, tree::GRADE_POSSIBLE},
       {tree::GRADE_EXCELLENT, tree::GRADE_GOOD, tree::GRADE_POOR}},
      {"NTFS",
       disk.partStart(5),
       {"_Good Files 2048/4096", "_Found Files 512/1024", "_Deleted Files 8/16", "_System Files 32/64",
        "_Invalid Files 128/256", "Files With Sector _Errors 2/4"},
       {tree::GRADE_EXCELLENT, tree::GRADE_GOOD, tree::GRADE_UNRECOVERABLE},
       {tree::GRADE_GOOD, tree::GRADE_POSSIBLE, tree::GRADE_UNRECOVERABLE}},
      {"found files",
       0,
       {"_Good Files 2048/4096", "_Possible Files 512/1024", "Poor _Files 128/256", "Files With Sector _Errors 2/4"},
       {tree::GRADE_GOOD, tree::GRADE_POSSIBLE, tree::GRADE_POOR},
       {tree::GRADE_GOOD, tree::GRADE_POSSIBLE, tree::GRADE_POOR}},
  };
  const int codes[] = {tree::STATUS_VALID, tree::STATUS_FOUND, tree::STATUS_INVALID};
  for (const Vocabulary& v : vocabularies) {
    SCOPED_TRACE(v.tree);
    Analyzer analyzer;
    const tree::MapHandle map = treeAt(analyzer, v.lba);
    ASSERT_TRUE(map);
    EXPECT_EQ(rowsOf(*map), v.rows);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(map->statusGrade(codes[i], false), v.kept[i]) << "code " << codes[i];
      EXPECT_EQ(map->statusGrade(codes[i], true), v.deleted[i]) << "deleted, code " << codes[i];
    }
  }
}
