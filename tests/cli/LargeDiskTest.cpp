// Disks past 2 TiB: a FAT32 volume copied beyond sector 2^32 of a sparse image
// is scanned, listed and recovered through the real tvx, and its saved scan
// comes back equal. Nothing above the 32-bit mark may wrap to the disk's start.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "TvxRunner.h"
#include "support/TestUtil.h"

namespace {

constexpr uint64_t kVolumeLba = (1ull << 32) + 2048;
constexpr uint64_t kScanStart = 1ull << 32;
constexpr uint64_t kScanSectors = 100000;  // the 40 MiB volume and some room

TvxRun tvx(const std::string& workDir, const std::string& args) {
  return runTvx(workDir, "--quiet " + args, "LC_ALL=C.UTF-8 TZ=UTC LANGUAGE=");
}

std::string shell(const std::string& command) {
  int status = -1;
  std::string out = testutil::capture(command, &status);
  EXPECT_EQ(status, 0) << command;
  return out;
}

std::map<std::string, std::string> hashTree(const std::string& root) {
  std::map<std::string, std::string> hashes;
  std::istringstream lines(shell("cd '" + root + "' && find . -type f -print0 | sort -z | xargs -0 -r sha256sum"));
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 68) hashes[line.substr(68)] = line.substr(0, 64);
  return hashes;
}

class LargeDisk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testutil::TempDir();
    const std::string& d = dir_->path();
    ASSERT_EQ(testutil::run("sh '" + testutil::fixture("make_fat_tree.sh") + "' '" + d + "' fat32 >/dev/null 2>&1"), 0);
    // A sparse disk a little larger than 2 TiB, the volume copied in past the mark.
    const uint64_t bytes = (kVolumeLba + 90000) * 512;
    ASSERT_EQ(testutil::run("truncate -s " + std::to_string(bytes) + " '" + d + "/disk.img'"), 0);
    ASSERT_EQ(testutil::run("dd if='" + d + "/volume.img' of='" + d + "/disk.img' bs=512 seek=" +
                            std::to_string(kVolumeLba) + " conv=notrunc,sparse status=none"),
              0);
    hash_ = new std::string(regionHash());
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete hash_;
  }
  static std::string image() { return dir_->path() + "/disk.img"; }
  // Hashing all 2 TiB would read a sparse terabyte of zeros: the first MiB and
  // everything from the scanned area on stand for the disk.
  static std::string regionHash() {
    return shell("{ head -c 1048576 '" + image() + "'; tail -c +" + std::to_string(kScanStart * 512 + 1) + " '" +
                 image() + "'; } | sha256sum")
        .substr(0, 64);
  }
  static std::string scanArea() {
    return " --start " + std::to_string(kScanStart) + " --sectors " + std::to_string(kScanSectors);
  }
  void TearDown() override { EXPECT_EQ(regionHash(), *hash_); }

  static testutil::TempDir* dir_;
  static std::string* hash_;
  testutil::TempDir work_;
};

testutil::TempDir* LargeDisk::dir_ = nullptr;
std::string* LargeDisk::hash_ = nullptr;

TEST_F(LargeDisk, VolumePastTwoTebibytesIsFoundListedAndRecovered) {
  TvxRun scan = tvx(work_.path(), "scan '" + image() + "'" + scanArea() + " --save scan.bin");
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_NE(scan.out.find("FAT32 File System  " + std::to_string(kVolumeLba) + " "), std::string::npos) << scan.out;

  // The quick look at the exact start needs no Deep Scan.
  TvxRun quick = tvx(work_.path(), "scan --quick --start " + std::to_string(kVolumeLba) + " '" + image() + "'");
  ASSERT_EQ(quick.status, 0) << quick.err;
  EXPECT_EQ(quick.err.find("No intact file system"), std::string::npos) << quick.err;
  EXPECT_NE(quick.out.find(std::to_string(kVolumeLba)), std::string::npos) << quick.out;

  TvxRun ls = tvx(work_.path(), "ls '" + image() + "' --load scan.bin --sectors 0 --fs 0");
  ASSERT_EQ(ls.status, 0) << ls.err;
  EXPECT_NE(ls.out.find("many.bin"), std::string::npos) << ls.out;

  TvxRun run = tvx(work_.path(), "recover '" + image() + "' --load scan.bin --sectors 0 --fs 0 --to out");
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> expected = hashTree(dir_->path() + "/src");
  std::map<std::string, std::string> got = hashTree(work_.file("out"));
  for (const auto& [path, hash] : expected) {
    ASSERT_EQ(got.count(path), 1u) << path;
    EXPECT_EQ(got[path], hash) << path;
  }
}

TEST_F(LargeDisk, SavedScanOfTheLargeDiskLoadsBackEqual) {
  TvxRun first = tvx(work_.path(), "scan '" + image() + "'" + scanArea() + " --save first.bin --format json");
  ASSERT_EQ(first.status, 0) << first.err;
  TvxRun again = tvx(work_.path(), "scan '" + image() + "' --load first.bin --sectors 0 --save again.bin --format json");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, first.out);
  EXPECT_EQ(testutil::readFile(work_.file("again.bin")), testutil::readFile(work_.file("first.bin")));
}

}  // namespace
