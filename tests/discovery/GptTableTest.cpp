// Which copy of a GPT the analysis takes: the sfdisk disk as made and with
// its primary copy or sector 0 damaged.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "discovery/GptTable.h"
#include "storage/Driver.h"
#include "storage/ReaderMemory.h"
#include "support/TestUtil.h"

namespace {

constexpr uint64_t kDiskSectors = 143360;

Array sectorOf(std::vector<uint8_t>& disk, uint64_t lba) {
  return Array(disk.data() + lba * kSectorSize, kSectorSize);
}

void renewHeaderCrc(Array header) {
  header.setU32(16, 0);
  header.setU32(16, gptCrc32(ConstArray(header.data(), header.u32(12))));
}

}  // namespace

TEST(GptTable, TakesTheSoundCopyAndLeavesAStaleBackupAlone) {
  testutil::TempDir dir;
  ASSERT_EQ(testutil::run(testutil::fixture("make_gpt_disk.sh") + " '" + dir.path() + "'"), 0);
  const std::vector<uint8_t> made = testutil::readFile(dir.file("disk.img"));
  ASSERT_EQ(made.size(), kDiskSectors * kSectorSize);

  using Patch = std::function<void(std::vector<uint8_t>&)>;
  auto zero = [](uint64_t lba, uint64_t count) {
    return [=](std::vector<uint8_t>& d) {
      std::fill(d.begin() + static_cast<long>(lba * kSectorSize),
                d.begin() + static_cast<long>((lba + count) * kSectorSize), 0);
    };
  };
  struct Case {
    const char* name;
    Patch patch;
    bool found;
    bool fromBackup;
    GptHeaderStatus primary;
  };
  const Case cases[] = {
      {"as made", [](std::vector<uint8_t>&) {}, true, false, GptHeaderStatus::Sound},
      {"primary header zeroed", zero(1, 1), true, true, GptHeaderStatus::NoSignature},
      {"primary entries changed",
       [](std::vector<uint8_t>& d) { sectorOf(d, 2).setU8(40, 0x55); }, true, true, GptHeaderStatus::Sound},
      {"primary claims four billion entries",
       [](std::vector<uint8_t>& d) {
         sectorOf(d, 1).setU32(80, 0xFFFFFFFF);
         renewHeaderCrc(sectorOf(d, 1));
       },
       true, true, GptHeaderStatus::TooManyEntries},
      {"primary header names another sector",
       [](std::vector<uint8_t>& d) {
         sectorOf(d, 1).setU64(24, 5);
         renewHeaderCrc(sectorOf(d, 1));
       },
       true, true, GptHeaderStatus::BadEntriesPlace},
      {"protective MBR zeroed", zero(0, 1), true, false, GptHeaderStatus::Sound},
      {"both copies zeroed",
       [&](std::vector<uint8_t>& d) {
         zero(1, 33)(d);
         zero(kDiskSectors - 33, 33)(d);
       },
       false, false, GptHeaderStatus::NoSignature},
      // The disk repartitioned with an MBR: its FAT32 entry replaces the
      // protective one and the primary GPT is gone; the backup is stale.
      {"MBR with entries over a lone backup",
       [&](std::vector<uint8_t>& d) {
         zero(1, 33)(d);
         Array entry = sectorOf(d, 0).sub(446, 16);
         entry.setU8(4, 0x0C);
         entry.setU32(8, 2048);
         entry.setU32(12, 69632);
       },
       false, false, GptHeaderStatus::NoSignature},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = made;
    c.patch(bytes);
    Driver driver(std::make_shared<dt::ReaderMemory>(std::move(bytes)));
    const GptTable table = readGptTable(driver);
    EXPECT_EQ(table.found, c.found);
    EXPECT_EQ(table.fromBackup, c.fromBackup);
    EXPECT_EQ(table.primary.status, c.primary);
    if (!c.found) {
      EXPECT_TRUE(table.entries.empty());
      continue;
    }
    EXPECT_EQ(table.header.myLba, c.fromBackup ? kDiskSectors - 1 : 1);
    ASSERT_EQ(table.entries.size(), 2u);
    EXPECT_EQ(table.entries[0].firstLba, 2048u);
    EXPECT_EQ(table.entries[1].firstLba, 73728u);
    EXPECT_EQ(table.entries[1].sectors(), 65536u);
  }
}
