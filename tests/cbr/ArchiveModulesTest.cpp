// ZIP, RAR, ARJ and LZH: record walks that find the archive's end, and the
// damaged or hostile records that must stop them.
#include <gtest/gtest.h>

#include "HandBuilt.h"
#include "ModuleTestUtil.h"

namespace {

using testcbr::Bytes;

size_t findTag(const Bytes& b, uint8_t a, uint8_t c) {
  for (size_t i = 0; i + 4 <= b.size(); ++i) {
    if (b[i] == 'P' && b[i + 1] == 'K' && b[i + 2] == a && b[i + 3] == c) return i;
  }
  return b.size();
}

TEST(ZipModule, RecordOrderDescriptorsAndSearchLimit) {
  const Bytes plain = testcbr::madeFile("plain.zip");
  ASSERT_FALSE(plain.empty());
  // A central directory record moved before the second local header: the order is broken.
  Bytes outOfOrder = plain;
  const size_t central = findTag(plain, 1, 2);
  const size_t second = findTag(Bytes(plain.begin() + 4, plain.end()), 3, 4) + 4;
  ASSERT_LT(second, central);
  outOfOrder[second + 2] = 1;
  outOfOrder[second + 3] = 2;
  // An end record whose comment runs past the window.
  Bytes longComment = plain;
  testcbr::putLe(longComment, longComment.size() - 2, 60000, 2);
  // A descriptor entry whose next header lies 12 MiB on: beyond the 10 MiB search.
  const Bytes descriptor = testcbr::madeFile("descriptor.zip");
  const size_t secondLocal = findTag(Bytes(descriptor.begin() + 4, descriptor.end()), 3, 4) + 4;
  Bytes farApart(descriptor.begin(), descriptor.begin() + static_cast<long>(secondLocal));
  farApart.resize(farApart.size() + 12 * 1024 * 1024, 0);
  farApart.insert(farApart.end(), descriptor.begin() + static_cast<long>(secondLocal), descriptor.end());
  Bytes nearApart(descriptor.begin(), descriptor.begin() + static_cast<long>(secondLocal));
  nearApart.resize(nearApart.size() + 9 * 1024 * 1024, 0);
  nearApart.insert(nearApart.end(), descriptor.begin() + static_cast<long>(secondLocal), descriptor.end());

  // An entry without name or extra field (found by fuzzing: an empty read of them).
  Bytes nameless = {'P', 'K', 3, 4, 10, 0, 0, 0, 0, 0};
  nameless.resize(30, 0);
  testcbr::putLe(nameless, 18, 3, 4);
  testcbr::append(nameless, "abc");
  const size_t centralAt = nameless.size();
  testcbr::append(nameless, std::string("PK\x01\x02", 4));
  nameless.resize(centralAt + 46, 0);
  testcbr::append(nameless, std::string("PK\x05\x06", 4));
  nameless.resize(nameless.size() + 18, 0);

  struct Case {
    const char* label;
    Bytes file;
    bool accepted;
    uint64_t size;
  };
  const std::vector<Case> cases = {
      {"entry without name", nameless, true, nameless.size()},
      {"central record before a local one", outOfOrder, false, 0},
      {"comment past the window", longComment, false, 0},
      {"descriptor, next header 12 MiB on", farApart, false, 0},
      {"descriptor, next header 9 MiB on", nearApart, true, nearApart.size()},
      {"only a local header", Bytes(plain.begin(), plain.begin() + 30), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const testcbr::Measured m = testcbr::measure("zip", c.file);
    ASSERT_EQ(m.accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(m.size, c.size);
    }
  }
}

TEST(ArchiveModules, RarArjAndLzhWalks) {
  const Bytes complete = testcbr::rar({3000, 10}, true);
  const Bytes openEnded = testcbr::rar({3000, 10}, false);
  Bytes pastWindow = testcbr::rar({3000, 10}, true);
  // The second entry claims more data than the window holds: the archive ends before it.
  const size_t secondBlock = 7 + 13 + 32 + 6 + 3000;
  testcbr::putLe(pastWindow, secondBlock + 7, 1 << 20, 4);
  Bytes badMain = complete;
  badMain[9] = 0x74;

  const Bytes arj = testcbr::madeFile("Docs.arj");
  ASSERT_FALSE(arj.empty());
  Bytes arjBadHeader = arj;
  testcbr::putLe(arjBadHeader, 2, 2601, 2);
  Bytes arjCut = arj;
  arjCut.resize(arjCut.size() - 4);  // no end marker: the walk stops at the last whole entry

  Bytes lzhUnknownMethod = testcbr::lzh(0, {100});
  testcbr::put(lzhUnknownMethod, 2, "-lzs-");

  struct Case {
    const char* label;
    const char* module;
    Bytes file;
    Bytes after;
    bool accepted;
    uint64_t size;
  };
  const std::vector<Case> cases = {
      {"RAR with end block", "rar", complete, testcbr::junk(100), true, complete.size()},
      {"RAR without end block: cut at the first other block", "rar", openEnded, Bytes(100, 0), true, openEnded.size()},
      {"RAR entry past the window", "rar", pastWindow, {}, true, secondBlock},
      {"RAR without archive header", "rar", badMain, {}, false, 0},
      {"ARJ header size above 2,600", "arj", arjBadHeader, {}, false, 0},
      {"ARJ without end marker", "arj", arjCut, Bytes(100, 0), true, arj.size() - 4},
      {"LZH level 0", "lzh", testcbr::lzh(0, {1000, 20}), testcbr::junk(100), true, testcbr::lzh(0, {1000, 20}).size()},
      {"LZH level 1", "lzh", testcbr::lzh(1, {1000, 20}), testcbr::junk(100), true, testcbr::lzh(1, {1000, 20}).size()},
      {"LZH level 2", "lzh", testcbr::lzh(2, {1000, 20}), testcbr::junk(100), true, testcbr::lzh(2, {1000, 20}).size()},
      {"LZH method -lzs-", "lzh", lzhUnknownMethod, testcbr::junk(100), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const testcbr::Measured m = testcbr::measure(c.module, testcbr::concat(c.file, c.after));
    ASSERT_EQ(m.accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(m.size, c.size);
    }
  }
}

// The hand-built archives are only as good as the format rules they follow: a
// real extractor must read them.
TEST(ArchiveModules, HandBuiltLzhArchivesAreReadByLhasa) {
  testutil::TempDir dir;
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE(level);
    const std::string path = dir.file("level" + std::to_string(level) + ".lzh");
    testutil::writeFile(path, testcbr::lzh(level, {1000, 20}));
    int status = -1;
    const std::string listing = testutil::capture("lha -l '" + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << listing;
    EXPECT_NE(listing.find("file0.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("file1.txt"), std::string::npos) << listing;
  }
}

}  // namespace
