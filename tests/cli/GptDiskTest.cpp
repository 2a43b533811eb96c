// A GPT disk made by sfdisk with a FAT32 and an NTFS volume, scanned by tvx as
// made and with its structures zeroed: the GPT's entries place each volume at
// its start with its size, from the backup copy when the primary is gone; the
// GPT counts as one partition table, its view shows what the reconstruction
// rebuilt, and the rebuilt layout never lays an MBR over the GPT.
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
    return testutil::capture("LC_ALL=C LANGUAGE= '" + testutil::program("tvx") + "' --quiet " + args + " 2>&1", status);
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
    // Lines the partition-table view holds; after "Changed from" the Source's
    // own state, none of it when the reconstruction left the table alone.
    std::vector<std::string> now;
    std::vector<std::string> before;
  };
  std::vector<Zeroed> both = primaryGpt;
  both.insert(both.end(), bootSectors.begin(), bootSectors.end());
  const std::string sound = "Primary copy (LBA 1): Sound.\nBackup copy (LBA 143359): Sound.\n";
  const std::string present = "Protective MBR (LBA 0): Present.\n";
  const std::string primaryGone =
      "Primary copy (LBA 1): Missing: the sector holds no GPT header.\n"
      "Backup copy (LBA 143359): Sound.\n";
  const std::string fromBackup = "The table is read from the backup copy.\n";
  const Case cases[] = {
      {"as made", {}, {sound + present}, {}},
      {"primary GPT zeroed", primaryGpt, {sound + present}, {primaryGone + present + fromBackup}},
      {"protective MBR zeroed",
       {{0, 1}},
       {sound + present},
       {sound + "Protective MBR (LBA 0): Missing: the sector holds no MBR.\n"}},
      {"primary GPT and every boot sector zeroed", both, {sound + present}, {primaryGone + present + fromBackup}},
  };
  const std::vector<uint8_t> disk = testutil::readFile(dir_->file("disk.img"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = disk;
    for (const Zeroed& z : c.zeroed)
      std::fill(bytes.begin() + static_cast<long>(z.lba * 512),
                bytes.begin() + static_cast<long>((z.lba + z.count) * 512), 0);
    const std::string image = dir_->file("damaged.img");
    testutil::writeFile(image, bytes);
    int status = -1;
    const std::string out = tvx("scan '" + image + "'", &status);
    ASSERT_EQ(status, 0) << out;
    // The GPT is one partition table, whichever copy it is read from; the
    // protective MBR is part of it.
    EXPECT_NE(out.find("Partition tables: 1 "), std::string::npos) << out;
    const std::vector<Row> found = rows(out);
    ASSERT_EQ(found.size(), 2u) << out;
    EXPECT_EQ(found[0].kind, "FAT32 File System") << out;
    EXPECT_EQ(found[0].start, 2048u) << out;
    EXPECT_EQ(found[0].sectors, 69632u) << out;
    EXPECT_EQ(found[1].kind, "NTFS File System") << out;
    EXPECT_EQ(found[1].start, 73728u) << out;
    EXPECT_EQ(found[1].sectors, 65536u) << out;

    // The view shows the GPT (never an MBR laid over it) as the
    // reconstruction leaves it, entries and all, and what it changed.
    const std::string view = tvx("view '" + image + "' --fs 1 --component partition-table", &status);
    ASSERT_EQ(status, 0) << view;
    const size_t changedFrom = view.find("Changed from:\n");
    const std::string rebuilt = view.substr(0, changedFrom);
    EXPECT_EQ(rebuilt.rfind("GUID Partition Table (", 0), 0u) << view;
    for (const std::string& line : c.now) EXPECT_NE(rebuilt.find(line), std::string::npos) << line << view;
    EXPECT_NE(rebuilt.find("Entries: 128 of 128 bytes at LBA 2, 2 in use\n"), std::string::npos) << view;
    EXPECT_NE(rebuilt.find("  0 EBD0A0A2-B9E5-4433-87C0-68B6B72699C7         2048        71679"), std::string::npos)
        << view;
    EXPECT_NE(rebuilt.find("  1 EBD0A0A2-B9E5-4433-87C0-68B6B72699C7        73728       139263"), std::string::npos)
        << view;
    EXPECT_NE(rebuilt.find("fat volume\n"), std::string::npos) << view;
    EXPECT_NE(rebuilt.find("ntfs volume\n"), std::string::npos) << view;
    ASSERT_EQ(changedFrom == std::string::npos, c.before.empty()) << view;
    if (changedFrom == std::string::npos) continue;
    const std::string source = view.substr(changedFrom);
    for (const std::string& line : c.before) EXPECT_NE(source.find(line), std::string::npos) << line << view;
  }
}
