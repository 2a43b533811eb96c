// A GPT disk made by sfdisk with a FAT32 and an NTFS volume, scanned by tvx as
// made and with its structures zeroed: the GPT's entries place each volume at
// its start with its size, from the backup copy when the primary is gone, and
// the rebuilt layout never lays an MBR over the GPT.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestUtil.h"

namespace {

struct Row {
  std::string kind;
  uint64_t start = 0;
  uint64_t sectors = 0;
};

// The numbered rows of `tvx scan`: "0      FAT32 File System  2048  69632  35.65MB".
std::vector<Row> rows(const std::string& out) {
  std::vector<Row> found;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    std::istringstream words(line);
    std::string index, word;
    Row row;
    words >> index;
    std::vector<std::string> rest;
    while (words >> word) rest.push_back(word);
    if (rest.size() < 4) continue;
    for (size_t i = 0; i + 3 < rest.size(); ++i) row.kind += (i ? " " : "") + rest[i];
    row.start = std::stoull(rest[rest.size() - 3]);
    row.sectors = std::stoull(rest[rest.size() - 2]);
    found.push_back(row);
  }
  return found;
}

class GptDisk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<testutil::TempDir>();
    made_ = testutil::run(testutil::fixture("make_gpt_disk.sh") + " '" + dir_->path() + "'") == 0;
  }
  static void TearDownTestSuite() { dir_.reset(); }
  void SetUp() override { ASSERT_TRUE(made_); }

  static std::string tvx(const std::string& args, int* status) {
    return testutil::capture("LC_ALL=C LANGUAGE= '" + testutil::program("tvx") + "' --quiet " + args + " 2>&1",
                             status);
  }

  static std::unique_ptr<testutil::TempDir> dir_;
  static bool made_;
};
std::unique_ptr<testutil::TempDir> GptDisk::dir_;
bool GptDisk::made_ = false;

}  // namespace

TEST_F(GptDisk, EntriesPlaceTheVolumesWhateverElseIsGone) {
  struct Zeroed {
    uint64_t lba;
    uint64_t count;
  };
  const std::vector<Zeroed> primaryGpt = {{1, 33}};
  const std::vector<Zeroed> bootSectors = {{2048, 1}, {2054, 1}, {73728, 1}, {73728 + 65535, 1}};
  struct Case {
    const char* name;
    std::vector<Zeroed> zeroed;
  };
  std::vector<Zeroed> both = primaryGpt;
  both.insert(both.end(), bootSectors.begin(), bootSectors.end());
  const Case cases[] = {
      {"as made", {}},
      {"primary GPT zeroed", primaryGpt},
      {"protective MBR zeroed", {{0, 1}}},
      {"primary GPT and every boot sector zeroed", both},
  };
  const std::vector<uint8_t> disk = testutil::readFile(dir_->file("disk.img"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = disk;
    for (const Zeroed& z : c.zeroed)
      std::fill(bytes.begin() + static_cast<long>(z.lba * 512), bytes.begin() + static_cast<long>((z.lba + z.count) * 512),
                0);
    const std::string image = dir_->file("damaged.img");
    testutil::writeFile(image, bytes);
    int status = -1;
    const std::string out = tvx("scan '" + image + "'", &status);
    ASSERT_EQ(status, 0) << out;
    const std::vector<Row> found = rows(out);
    ASSERT_EQ(found.size(), 2u) << out;
    EXPECT_EQ(found[0].kind, "FAT32 File System") << out;
    EXPECT_EQ(found[0].start, 2048u) << out;
    EXPECT_EQ(found[0].sectors, 69632u) << out;
    EXPECT_EQ(found[1].kind, "NTFS File System") << out;
    EXPECT_EQ(found[1].start, 73728u) << out;
    EXPECT_EQ(found[1].sectors, 65536u) << out;

    // Sector 0 stays what the disk holds: no rebuilt MBR over the GPT.
    const std::string view = tvx("view '" + image + "' --fs 0 --component partition-table", &status);
    EXPECT_EQ(view.find("Changed from"), std::string::npos) << view;
  }
}
