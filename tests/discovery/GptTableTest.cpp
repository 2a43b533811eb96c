// Which copy of a GPT the analysis takes, and what the reconstruction
// rebuilds from it: the sfdisk disk as made and with its primary copy, its
// backup or sector 0 damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "discovery/GptRebuild.h"
#include "discovery/GptTable.h"
#include "discovery/Views.h"
#include "storage/Driver.h"
#include "storage/ReaderMemory.h"
#include "support/TestUtil.h"

namespace {

constexpr uint64_t kDiskSectors = 143360;

Array sectorOf(std::vector<uint8_t>& disk, uint64_t lba) { return Array(disk.data() + lba * kSectorSize, kSectorSize); }

using Patch = std::function<void(std::vector<uint8_t>&)>;

Patch zero(uint64_t lba, uint64_t count) {
  return [=](std::vector<uint8_t>& d) {
    std::fill(d.begin() + static_cast<long>(lba * kSectorSize),
              d.begin() + static_cast<long>((lba + count) * kSectorSize), 0);
  };
}

void renewHeaderCrc(Array header) {
  header.setU32(16, 0);
  header.setU32(16, gptCrc32(ConstArray(header.data(), header.u32(12))));
}

// The disk as sfdisk made it, once for every test here.
class GptCopies : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testutil::TempDir dir;
    if (testutil::run(testutil::fixture("make_gpt_disk.sh") + " '" + dir.path() + "'") == 0)
      made_ = testutil::readFile(dir.file("disk.img"));
    reader_ = std::make_shared<dt::ReaderMemory>(made_);
  }
  static void TearDownTestSuite() {
    made_.clear();
    reader_.reset();
  }
  void SetUp() override { ASSERT_EQ(made_.size(), kDiskSectors * kSectorSize); }

  // The disk as made with patch applied. Patches touch only the table's
  // sectors (the first 34 and the last 33), so only those are restored for
  // the next one and no case copies the whole disk.
  static Driver damaged(const Patch& patch) {
    std::vector<uint8_t>& bytes = reader_->bytes();
    for (uint64_t lba : tableSectors()) std::copy_n(made_.begin() + at(lba), kSectorSize, bytes.begin() + at(lba));
    patch(bytes);
    return Driver(reader_);
  }
  static std::vector<Lba> tableSectors() {
    std::vector<Lba> lbas;
    for (Lba lba = 0; lba < 34; ++lba) lbas.push_back(lba);
    for (Lba lba = kDiskSectors - 33; lba < kDiskSectors; ++lba) lbas.push_back(lba);
    return lbas;
  }
  static long at(Lba lba) { return static_cast<long>(lba * kSectorSize); }

  static std::vector<uint8_t> made_;
  static std::shared_ptr<dt::ReaderMemory> reader_;
};
std::vector<uint8_t> GptCopies::made_;
std::shared_ptr<dt::ReaderMemory> GptCopies::reader_;

}  // namespace

TEST_F(GptCopies, TakesTheSoundCopyAndLeavesAStaleBackupAlone) {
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
      {"primary entries changed", [](std::vector<uint8_t>& d) { sectorOf(d, 2).setU8(40, 0x55); }, true, true,
       GptHeaderStatus::Sound},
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
    const Driver driver = damaged(c.patch);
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

// The changes hold the lost sectors as sfdisk wrote them: laid over the
// damaged disk they give back the disk as made, byte for byte, and each one
// records what the Source holds in its place.
TEST_F(GptCopies, RebuildsTheLostCopyAsItWasWritten) {
  const std::vector<uint8_t>& made = made_;
  const uint64_t backupArray = kDiskSectors - 33;
  struct Case {
    const char* name;
    Patch patch;
    std::vector<Lba> changed;  // the sectors the rebuild must bring back, in order
  };
  const Case cases[] = {
      {"as made", [](std::vector<uint8_t>&) {}, {}},
      // Entries 2 to 127 are unused: the zeroes of sectors 3 to 33 need no change.
      {"primary copy zeroed", zero(1, 33), {1, 2}},
      {"primary entries changed", [](std::vector<uint8_t>& d) { sectorOf(d, 2).setU8(40, 0x55); }, {2}},
      {"backup copy zeroed", zero(backupArray, 33), {kDiskSectors - 1, backupArray}},
      {"protective MBR zeroed", zero(0, 1), {0}},
      {"protective MBR and primary copy zeroed", zero(0, 34), {1, 2, 0}},
      // Not a GPT disk any more: nothing of the stale backup comes back.
      {"MBR with entries over a lone backup",
       [](std::vector<uint8_t>& d) {
         zero(1, 33)(d);
         Array entry = sectorOf(d, 0).sub(446, 16);
         entry.setU8(4, 0x0C);
         entry.setU32(8, 2048);
         entry.setU32(12, 69632);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Driver driver = damaged(c.patch);
    std::vector<LayoutChange> changes;
    rebuildGpt(driver, changes);
    std::vector<Lba> lbas;
    for (const LayoutChange& change : changes) lbas.push_back(change.lba);
    EXPECT_EQ(lbas, c.changed);

    BootSector source{};
    for (const LayoutChange& change : changes) {
      ASSERT_TRUE(driver.readSectors(change.lba, 1, source.data()));
      EXPECT_EQ(change.oldSector, source) << "LBA " << change.lba;
    }
    if (c.changed.empty()) continue;
    // Every table sector, read with the changes laid over the damaged disk.
    const GptSectorReader repaired = [&](Lba lba, uint64_t count, uint8_t* buffer) {
      if (!driver.readSectors(lba, count, buffer)) return false;
      for (const LayoutChange& change : changes)
        if (change.lba >= lba && change.lba < lba + count)
          std::copy(change.newSector.begin(), change.newSector.end(), buffer + (change.lba - lba) * kSectorSize);
      return true;
    };
    for (Lba lba : tableSectors()) {
      ASSERT_TRUE(repaired(lba, 1, source.data()));
      EXPECT_TRUE(std::equal(source.begin(), source.end(), made.begin() + at(lba))) << "LBA " << lba;
    }
    const GptTable table = readGptTable(repaired, kDiskSectors);
    EXPECT_TRUE(table.primary.sound());
    EXPECT_TRUE(table.backup.sound());
  }
}

namespace {

// Entry 1's first and last sector in the primary array, with both CRCs renewed.
Patch moveEntry1(uint64_t first, uint64_t last) {
  return [=](std::vector<uint8_t>& d) {
    Array entry = sectorOf(d, 2).sub(128, 128);
    entry.setU64(32, first);
    entry.setU64(40, last);
    sectorOf(d, 1).setU32(88, gptCrc32(ConstArray(d.data() + 2 * kSectorSize, 128 * 128)));
    renewHeaderCrc(sectorOf(d, 1));
  };
}

}  // namespace

// Whatever a copy holds, the view says in sentences what is wrong with it.
TEST_F(GptCopies, ViewNamesWhatIsDamaged) {
  struct Case {
    const char* name;
    Patch patch;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"as made",
       [](std::vector<uint8_t>&) {},
       {"Primary copy (LBA 1): Sound.", "Backup copy (LBA 143359): Sound.", "Protective MBR (LBA 0): Present.",
        "Usable sectors: 2048 - 143326", "Entries: 128 of 128 bytes at LBA 2, 2 in use"}},
      {"primary header CRC broken",
       [](std::vector<uint8_t>& d) { sectorOf(d, 1).setU8(40, 0x99); },
       {"Primary copy (LBA 1): Damaged: its header CRC does not match.", "The table is read from the backup copy."}},
      {"primary claims four billion entries",
       [](std::vector<uint8_t>& d) {
         sectorOf(d, 1).setU32(80, 0xFFFFFFFF);
         renewHeaderCrc(sectorOf(d, 1));
       },
       {"Primary copy (LBA 1): Damaged: its entry array is larger than 1 MiB."}},
      {"primary header names another sector",
       [](std::vector<uint8_t>& d) {
         sectorOf(d, 1).setU64(24, 5);
         renewHeaderCrc(sectorOf(d, 1));
       },
       {"Primary copy (LBA 1): Damaged: it says it lies at LBA 5."}},
      {"primary entries changed",
       [](std::vector<uint8_t>& d) { sectorOf(d, 2).setU8(40, 0x55); },
       {"Primary copy (LBA 1): Damaged: the CRC of its entry array does not match."}},
      {"backup zeroed",
       zero(kDiskSectors - 33, 33),
       {"Backup copy (LBA 143359): Missing: the sector holds no GPT header."}},
      {"entries overlap", moveEntry1(70000, 139263), {"Entry 0 overlaps entry 1.", "Entry 1 overlaps entry 0."}},
      {"entry past the disk",
       moveEntry1(73728, 200000),
       {"Entry 1 reaches outside the usable sectors.", "Entry 1 reaches past the end of the disk."}},
      {"entry reversed", moveEntry1(139263, 73728), {"Entry 1 ends before it starts."}},
      {"sector 0 an MBR without a GPT entry",
       [](std::vector<uint8_t>& d) { sectorOf(d, 0).sub(446, 16).setU8(4, 0x0C); },
       {"Protective MBR (LBA 0): Damaged: the MBR holds no GPT entry."}},
      {"both copies zeroed",
       [](std::vector<uint8_t>& d) {
         zero(1, 33)(d);
         zero(kDiskSectors - 33, 33)(d);
       },
       {"Primary copy (LBA 1): Missing: the sector holds no GPT header.", "Neither copy of the GPT is sound."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Driver driver = damaged(c.patch);
    std::ostringstream view;
    viewGpt(view, driver, {});
    for (const std::string& line : c.lines)
      EXPECT_NE(view.str().find(line + "\n"), std::string::npos) << line << "\n" << view.str();
    EXPECT_EQ(view.str().find("Changed from"), std::string::npos) << view.str();
  }
}
