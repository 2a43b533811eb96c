// The tree of real FAT12, FAT16 and FAT32 volumes made by mkfs.vfat and
// mtools: every entry with its name, size and time, and every file's data
// read back through the tree identical to the file it was copied from.
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "support/FatTestImage.h"

using namespace fattest;
namespace fs = std::filesystem;

namespace {

class FatTree : public ::testing::TestWithParam<const char*> {
 protected:
  const Volume& v() { return volume(GetParam()); }
};

uint32_t mtimeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return static_cast<uint32_t>(st.st_mtime);
}

}  // namespace

TEST_P(FatTree, ListsEveryLiveEntryWithItsNameSizeTimeAndData) {
  Tree map = buildTree(driverOver(v().bytes), v().params);
  Listing listing = walk(*map);
  std::set<std::string> expected;
  for (const auto& item : fs::recursive_directory_iterator(v().src())) {
    const std::string rel = fs::relative(item.path(), v().src()).string();
    expected.insert(rel);
    SCOPED_TRACE(rel);
    auto found = listing.find(rel);
    ASSERT_NE(found, listing.end());
    const tree::Elem& e = found->second.elem;
    EXPECT_FALSE(e.has(tree::Elem::DELETED));
    EXPECT_FALSE(e.has(tree::Elem::INVALID_DIRECTORY));
    if (item.is_directory()) {
      EXPECT_TRUE(e.isDirectory());
      EXPECT_EQ(e.linkKind(), tree::Elem::GOOD);
      continue;
    }
    const std::vector<uint8_t> source = testutil::readFile(item.path().string());
    EXPECT_FALSE(e.isDirectory());
    EXPECT_EQ(e.Size, source.size());
    EXPECT_EQ(e.Time, mtimeOf(item.path().string()));
    EXPECT_EQ(statusText(*map, found->second), "Valid FAT");
    // Chunks that do not divide a cluster cross cluster ends at every offset.
    EXPECT_EQ(readAll(*map, e, 1000), source);
    bool complete = false;
    EXPECT_EQ(streamAll(*map, e, &complete), source);
    EXPECT_TRUE(complete);
  }
  // Nothing but the deleted files is listed beyond what was copied.
  for (const auto& [path, listed] : listing) {
    if (!listed.elem.has(tree::Elem::DELETED)) {
      EXPECT_TRUE(expected.count(path)) << path;
    }
  }
}

TEST_P(FatTree, DeletedContiguousFilesAreListedAsPossibleFatWithTheirData) {
  Tree map = buildTree(driverOver(v().bytes), v().params);
  Listing listing = walk(*map);
  struct Case {
    const char* path;     // where the tree lists it
    const char* original; // the file in the fixture's deleted folder
  };
  // Without long-name entries the first character of a deleted short name is gone.
  for (const Case& c : {Case{"Docs/Deleted long name.bin", "Deleted long name.bin"}, Case{"#ONE.DAT", "GONE.DAT"}}) {
    SCOPED_TRACE(c.path);
    auto found = listing.find(c.path);
    ASSERT_NE(found, listing.end());
    const tree::Elem& e = found->second.elem;
    const std::vector<uint8_t> source = testutil::readFile(v().deleted() + "/" + c.original);
    EXPECT_TRUE(e.has(tree::Elem::DELETED));
    EXPECT_EQ(e.Size, source.size());
    EXPECT_EQ(statusText(*map, found->second), "Possible FAT");
    EXPECT_EQ(readAll(*map, e, 777), source);
    EXPECT_EQ(streamAll(*map, e), source);
  }
}

// The Properties text finds the directory entry again, also deep in a
// listing that spans several clusters.
TEST_P(FatTree, PropertiesDumpTheEntryBehindTheTreeEntry) {
  Tree map = buildTree(driverOver(v().bytes), v().params);
  Listing listing = walk(*map);
  for (const char* path : {"one.bin", "Many/Long entry name number 40.txt", "Docs/README.TXT"}) {
    SCOPED_TRACE(path);
    const Listed& listed = listing.at(path);
    std::ostringstream text;
    map->nodeInformation(text, tree::ElemRef{listed.parentKey, listed.index});
    const std::string s = text.str();
    EXPECT_NE(s.find("FAT Status:\tGOOD_IN_FAT\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Size:\t\t" + std::to_string(listed.elem.Size) + "\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Cluster:\t" + std::to_string(listed.elem.Address) + "\n"), std::string::npos) << s;
    EXPECT_NE(s.find("  DOS Date [month:day:year]:\t[03:07:2011]\n"), std::string::npos) << s;
    EXPECT_NE(s.find("DOS Time [hour:minute:second/2]:\t\t[10:20:15]\n"), std::string::npos) << s;
  }
  std::ostringstream text;
  map->nodeInformation(text, tree::ElemRef{listing.at("one.bin").parentKey, listing.at("one.bin").index});
  EXPECT_NE(text.str().find("DOS Name:\tONE.BIN\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("(EOF_CLUSTER)"), std::string::npos) << text.str();
}

INSTANTIATE_TEST_SUITE_P(Variants, FatTree, ::testing::Values("fat12", "fat16", "fat32"));
