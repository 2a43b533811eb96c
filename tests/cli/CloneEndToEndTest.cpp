// The road the read-error question recommends: a FAT32 disk with unreadable
// sectors inside two files is cloned with a map, the clone is scanned and
// recovered, and every file comes back by hash; the two damaged files come
// back with the unreadable fill exactly where their sectors failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "TvxRunner.h"
#include "storage/UnreadableFill.h"
#include "support/TestUtil.h"

namespace {

constexpr uint64_t kSector = 512;

// The LBA where a file's first sector lies on the disk (its data is unique random bytes).
uint64_t lbaOf(const std::vector<uint8_t>& disk, const std::vector<uint8_t>& file) {
  for (uint64_t at = 0; at + kSector <= disk.size(); at += kSector)
    if (std::equal(file.begin(), file.begin() + kSector, disk.begin() + static_cast<long>(at))) return at / kSector;
  return UINT64_MAX;
}

std::map<std::string, std::vector<uint8_t>> filesBelow(const std::string& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  int status = -1;
  std::istringstream names(testutil::capture("cd '" + root + "' && find . -type f | sort", &status));
  for (std::string name; std::getline(names, name);) files[name.substr(2)] = testutil::readFile(root + "/" + name);
  return files;
}

TEST(CloneEndToEnd, AFailingFat32DiskIsClonedAndEveryFileComesBackFromTheCopy) {
  testutil::TempDir dir;
  ASSERT_EQ(testutil::run("sh '" + testutil::fixture("make_fat_disk.sh") + "' '" + dir.path() + "' fat32 >/dev/null 2>&1"),
            0);
  const std::vector<uint8_t> disk = testutil::readFile(dir.file("disk.img"));
  std::map<std::string, std::vector<uint8_t>> expected = filesBelow(dir.file("src"));
  const std::string many = "many.bin";
  const std::string longName = "A rather long file name that needs several entries.dat";
  const uint64_t manyLba = lbaOf(disk, expected.at(many));
  const uint64_t longLba = lbaOf(disk, expected.at(longName));
  ASSERT_NE(manyLba, UINT64_MAX);
  ASSERT_NE(longLba, UINT64_MAX);
  // The fixture writes each file's clusters one after another.
  std::vector<std::pair<uint64_t, uint64_t>> bad = {{manyLba + 2, 1}, {longLba + 1, 2}};
  std::sort(bad.begin(), bad.end());
  std::string list;
  std::string listed;
  for (const auto& [lba, count] : bad) {
    list += std::to_string(lba) + "+" + std::to_string(count) + "\n";
    listed += (listed.empty() ? "" : ", ") + std::to_string(lba) + "+" + std::to_string(count);
  }
  testutil::writeText(dir.file("bad.txt"), list);

  TvxRun clone = runTvx(dir.path(), "--quiet --yes clone disk.img clone.img --map clone.map",
                        "LC_ALL=C.UTF-8 LANGUAGE= TOLVEX_TEST_BAD_SECTORS=bad.txt");
  // Unreadable sectors leave the copy incomplete: exit status 3, as any copy with holes.
  ASSERT_EQ(clone.status, 3) << clone.err;
  EXPECT_EQ(clone.out, "Unreadable: " + listed + "\n");
  std::vector<uint8_t> copy = disk;
  for (const auto& [lba, count] : bad) fillUnreadableSectors(copy.data() + lba * kSector, count, kSector);
  EXPECT_EQ(testutil::readFile(dir.file("clone.img")), copy);

  TvxRun recover = runTvx(dir.path(), "--quiet recover clone.img --fs 0 --to out", "LC_ALL=C.UTF-8 TZ=UTC LANGUAGE=");
  // The fill is recognised as unreadable data: the two files are recovered with errors.
  EXPECT_TRUE(recover.status == 0 || recover.status == 3) << recover.err;
  fillUnreadableSectors(expected.at(many).data() + 2 * kSector, 1, kSector);
  fillUnreadableSectors(expected.at(longName).data() + kSector, 2, kSector);
  std::map<std::string, std::vector<uint8_t>> recovered = filesBelow(dir.file("out"));
  for (const auto& [name, bytes] : expected) {
    ASSERT_TRUE(recovered.count(name)) << name;
    EXPECT_TRUE(recovered.at(name) == bytes) << name;
  }
  EXPECT_EQ(testutil::readFile(dir.file("disk.img")), disk);
}

}  // namespace
