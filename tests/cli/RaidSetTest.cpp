// A FAT32 volume made by mkfs.fat, split into RAID5 members with real parity
// by the reference splitter, listed through tvx's --driver line whole and with
// one member missing, in every layout: the same tree as the image itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/TestUtil.h"

namespace {

// Whole stripes for 2, 3 and 4 data members of up to 512 KiB, and enough
// clusters of one sector for FAT32.
constexpr uint64_t kImageMiB = 36;

class RaidSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<testutil::TempDir>();
    const std::string image = dir_->file("fat32.img");
    const std::string note = dir_->file("note.txt");
    testutil::writeText(note, "kept on a striped set\n");
    made_ = testutil::run("truncate -s " + std::to_string(kImageMiB) + "M '" + image +
                          "' && /usr/sbin/mkfs.fat -F 32 -s 1 -n RAIDSET '" + image + "' >/dev/null && mmd -i '" +
                          image + "' ::/DOCS && mcopy -i '" + image + "' '" + note + "' ::/DOCS/NOTE.TXT") == 0;
    original_ = testutil::readFile(image);
  }
  static void TearDownTestSuite() { dir_.reset(); }
  void SetUp() override { ASSERT_TRUE(made_); }

  static std::string tvx(const std::string& args, int* status) {
    return testutil::capture("LC_ALL=C LANGUAGE= '" + testutil::program("tvx") + "' --quiet " + args + " 2>&1",
                             status);
  }

  // A listing from its first entry on: the heading names the Source and the hour.
  static std::string listing(const std::string& out) {
    const size_t at = out.find("-- Name");
    return at == std::string::npos ? out : out.substr(at);
  }

  static std::unique_ptr<testutil::TempDir> dir_;
  static bool made_;
  static std::vector<uint8_t> original_;
};
std::unique_ptr<testutil::TempDir> RaidSet::dir_;
bool RaidSet::made_ = false;
std::vector<uint8_t> RaidSet::original_;

}  // namespace

TEST_F(RaidSet, EveryLayoutReadsBackWholeAndWithOneMemberMissing) {
  struct Case {
    const char* layout;
    uint64_t block;
    int members;
    int missing;
  };
  const Case cases[] = {
      {"left-asymmetric", 4096, 3, 0},      {"left-symmetric", 524288, 3, 2},
      {"right-asymmetric", 65536, 4, 1},    {"right-symmetric", 131072, 5, 4},
      {"left-symmetric", 8192, 5, 3},
  };
  const std::string image = dir_->file("fat32.img");
  int status = -1;
  const std::string reference = tvx("ls '" + image + "' --quick --fs 0", &status);
  ASSERT_EQ(status, 0) << reference;
  for (const Case& c : cases) {
    const std::string name = std::string(c.layout) + "-" + std::to_string(c.block) + "-" + std::to_string(c.members);
    const std::string prefix = dir_->file(name + "-m");
    ASSERT_EQ(testutil::run(testutil::fixture("split_raid.py") + " raid5 " + c.layout + " " + std::to_string(c.block) +
                            " " + std::to_string(c.members) + " '" + image + "' '" + prefix + "'"),
              0);
    for (bool degraded : {false, true}) {
      SCOPED_TRACE(name + (degraded ? " without member " + std::to_string(c.missing) : " whole"));
      std::string components;
      for (int i = 0; i < c.members; ++i)
        components += std::string(i ? "," : "") +
                      (degraded && i == c.missing ? std::string("missing") : prefix + std::to_string(i));
      const std::string driver = "--driver 'id=set|type=raid5|layout=" + std::string(c.layout) +
                                 "|blockSize=" + std::to_string(c.block) + "|components=" + components + "'";
      status = -1;
      const std::string out = tvx(driver + " ls set --quick --fs 0", &status);
      ASSERT_EQ(status, 0) << out;
      EXPECT_EQ(listing(out), listing(reference));
      EXPECT_NE(out.find("NOTE.TXT"), std::string::npos) << out;
    }
  }
}
