#pragma once
// The NTFS volume the ntfs tree tests share, made once per test program by
// tests/fixtures/make_ntfs_tree.sh through libntfs-3g, and what tvx gives back.
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/TvxRunner.h"
#include "support/TestUtil.h"

namespace ntfstree {

struct Volume {
  testutil::TempDir dir;
  std::string image() const { return dir.file("tree.img"); }
  std::string expect() const { return dir.file("expect"); }
  std::string deleted() const { return dir.file("deleted"); }
  std::string builder() const { return dir.file("ntfs_build"); }
};

inline const Volume& volume() {
  static std::unique_ptr<Volume> made = [] {
    auto v = std::make_unique<Volume>();
    if (testutil::run("'" + testutil::fixture("make_ntfs_tree.sh") + "' '" + v->dir.path() + "'") != 0)
      throw std::runtime_error("make_ntfs_tree.sh failed");
    return v;
  }();
  return *made;
}

inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Every regular file below `expected` has a twin below `recovered` with the
// same bytes and modification time.
inline void expectSameFiles(const std::string& expected, const std::string& recovered) {
  namespace fs = std::filesystem;
  int compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(expected)) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = fs::relative(entry.path(), expected).string();
    SCOPED_TRACE(rel);
    const std::string twin = recovered + "/" + rel;
    ASSERT_TRUE(fs::exists(twin)) << "not recovered";
    EXPECT_TRUE(testutil::readFile(twin) == testutil::readFile(entry.path().string())) << "bytes differ";
    struct stat want{}, got{};
    ::stat(entry.path().c_str(), &want);
    ::stat(twin.c_str(), &got);
    EXPECT_EQ(got.st_mtime, want.st_mtime);
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

}  // namespace ntfstree
