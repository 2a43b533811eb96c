// The GPT decoder over a disk partitioned by sfdisk, and over its sectors
// patched into the damaged and hostile forms a disk can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "ondisk/gpt/Gpt.h"
#include "support/TestUtil.h"

namespace {

// The image size make_gpt_disk.sh must produce, checked in SetUpTestSuite.
constexpr uint64_t kDiskSectors = 143360;
// 128 entries of 128 bytes, 16384 bytes or 32 sectors: the array each header is expected to
// describe.
constexpr uint32_t kEntriesBytes = 128 * 128;

// One disk per test program: sfdisk and the two mkfs runs are the slow part.
class GptDisk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<testutil::TempDir>();
    ASSERT_EQ(testutil::run(testutil::fixture("make_gpt_disk.sh") + " " + dir_->path()), 0);
    // The whole image is kept in memory; tests take copies through sectors().
    disk_ = testutil::readFile(dir_->file("disk.img"));
    ASSERT_EQ(disk_.size(), kDiskSectors * kSectorSize);
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // Copies count sectors starting at lba, so a test can patch them without touching disk_.
  static std::vector<uint8_t> sectors(uint64_t lba, uint64_t count) {
    auto first = disk_.begin() + static_cast<long>(lba * kSectorSize);
    return std::vector<uint8_t>(first, first + static_cast<long>(count * kSectorSize));
  }
  static ConstArray view(const std::vector<uint8_t>& bytes) {
    return ConstArray(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  static Array edit(std::vector<uint8_t>& bytes) { return Array(bytes.data(), static_cast<uint32_t>(bytes.size())); }

  static std::unique_ptr<testutil::TempDir> dir_;
  static std::vector<uint8_t> disk_;
};

std::unique_ptr<testutil::TempDir> GptDisk::dir_;
std::vector<uint8_t> GptDisk::disk_;

}  // namespace

TEST_F(GptDisk, BothCopiesDecodeToWhatSfdiskWrote) {
  // The primary header at LBA 1 and the backup at the last sector.
  for (uint64_t lba : {uint64_t{1}, kDiskSectors - 1}) {
    SCOPED_TRACE("header at " + std::to_string(lba));
    GptHeader header;
    ASSERT_EQ(decodeGptHeader(view(sectors(lba, 1)), header), GptHeaderStatus::Sound);
    EXPECT_EQ(header.myLba, lba);
    EXPECT_EQ(header.alternateLba, lba == 1 ? kDiskSectors - 1 : 1);
    EXPECT_EQ(header.firstUsableLba, 2048u);
    // The backup array fills the 32 sectors from kDiskSectors - 33 and the backup header the last
    // one, so the last usable sector is kDiskSectors - 34.
    EXPECT_EQ(header.lastUsableLba, kDiskSectors - 34);
    EXPECT_EQ(header.entriesLba, lba == 1 ? 2 : kDiskSectors - 33);
    EXPECT_EQ(header.entriesBytes(), kEntriesBytes);

    const std::vector<uint8_t> array = sectors(header.entriesLba, header.entriesSectors());
    EXPECT_TRUE(gptEntriesCrcMatches(header, view(array)));
    // Only the two used entries of the 128 come back.
    std::vector<GptEntry> entries = decodeGptEntries(header, view(array), kDiskSectors);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].index, 0u);
    EXPECT_EQ(entries[0].firstLba, 2048u);
    // lastLba is inclusive: 2048 to 71679 is 69632 sectors.
    EXPECT_EQ(entries[0].sectors(), 69632u);
    EXPECT_EQ(entries[0].name, "fat volume");
    EXPECT_EQ(entries[0].type.text(), "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
    EXPECT_EQ(entries[1].firstLba, 73728u);
    EXPECT_EQ(entries[1].lastLba, 73728u + 65536 - 1);
    EXPECT_EQ(entries[1].name, "ntfs volume");
    EXPECT_EQ(entries[0].problems | entries[1].problems, 0u);
  }
  EXPECT_TRUE(isProtectiveMbr(view(sectors(0, 1))));
  EXPECT_FALSE(isProtectiveMbr(view(sectors(2048, 1))));  // the FAT32 boot sector ends in 55 AA too
}

// A lost copy is rebuilt from the other one, byte for byte as sfdisk wrote it.
TEST_F(GptDisk, EachCopyRebuildsTheOther) {
  for (uint64_t lba : {uint64_t{1}, kDiskSectors - 1}) {
    GptHeader header;
    ASSERT_EQ(decodeGptHeader(view(sectors(lba, 1)), header), GptHeaderStatus::Sound);
    // The header the other copy should hold; encoding it must give the sfdisk sector byte for
    // byte, CRC included.
    const GptHeader other = otherGptCopy(header);
    std::vector<uint8_t> built(kSectorSize);
    encodeGptHeader(other, edit(built));
    EXPECT_EQ(built, sectors(header.alternateLba, 1)) << "rebuilt from the copy at " << lba;
  }
  std::vector<uint8_t> mbr(kSectorSize);
  encodeProtectiveMbr(kDiskSectors, edit(mbr));
  EXPECT_TRUE(isProtectiveMbr(view(mbr)));
  const std::vector<uint8_t> written = sectors(0, 1);
  // From byte 446 to the end: the four 16-byte partition slots and the 2-byte signature. Boot code
  // and the bytes before it are not compared.
  EXPECT_TRUE(std::equal(mbr.begin() + 446, mbr.end(), written.begin() + 446)) << "the partition table area";
}

TEST_F(GptDisk, DamagedHeadersAreNamed) {
  using Patch = std::function<void(Array)>;
  struct Case {
    const char* name;
    Patch patch;
    // Recomputes the header CRC after the patch, so the decoder gets past the CRC check to the
    // field under test. The GUID case keeps the old CRC and must fail on it.
    bool renewCrc;
    GptHeaderStatus status;
  };
  // Header offsets per the GPT layout: 12 header size, 16 header CRC, 40 and 48 first and last
  // usable LBA, 72 entries LBA, 80 entry count, 84 entry size.
  const Case cases[] = {
      {"signature", [](Array s) { s.setU8(0, 'F'); }, false, GptHeaderStatus::NoSignature},
      {"one bit of the disk GUID", [](Array s) { s.setU8(60, s.u8(60) ^ 1); }, false, GptHeaderStatus::BadHeaderCrc},
      {"header size 600", [](Array s) { s.setU32(12, 600); }, true, GptHeaderStatus::BadHeaderSize},
      {"header size 91", [](Array s) { s.setU32(12, 91); }, true, GptHeaderStatus::BadHeaderSize},
      {"entry size 0", [](Array s) { s.setU32(84, 0); }, true, GptHeaderStatus::BadEntrySize},
      {"entry size 200", [](Array s) { s.setU32(84, 200); }, true, GptHeaderStatus::BadEntrySize},
      {"entry size 384", [](Array s) { s.setU32(84, 384); }, true, GptHeaderStatus::BadEntrySize},
      {"four billion entries", [](Array s) { s.setU32(80, 0xFFFFFFFF); }, true, GptHeaderStatus::TooManyEntries},
      {"entries of 2^31 bytes", [](Array s) { s.setU32(84, 0x80000000); }, true, GptHeaderStatus::TooManyEntries},
      {"first usable after last", [](Array s) { s.setU64(40, s.u64(48) + 1); }, true,
       GptHeaderStatus::BadUsableRange},
      {"entries over the header", [](Array s) { s.setU64(72, 1); }, true, GptHeaderStatus::BadEntriesPlace},
      {"entries over the usable sectors", [](Array s) { s.setU64(72, 4096); }, true,
       GptHeaderStatus::BadEntriesPlace},
      {"entries at the end of the LBA range", [](Array s) { s.setU64(72, UINT64_MAX); }, true,
       GptHeaderStatus::BadEntriesPlace},
      {"512 entries of 1 KiB still fit", [](Array s) {
         // 512 * 1024 bytes is 1024 sectors, from LBA 2 to 1025, still below the first usable
         // sector 2048.
         s.setU32(80, 512);
         s.setU32(84, 1024);
       }, true, GptHeaderStatus::Sound},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> sector = sectors(1, 1);
    c.patch(edit(sector));
    if (c.renewCrc) {
      Array a = edit(sector);
      // The CRC covers the header-size bytes; clamping to 92 through a sector keeps sizes such as
      // 91 or 600 inside the buffer.
      const uint32_t size = std::clamp<uint32_t>(a.u32(12), 92, kSectorSize);
      // The CRC is computed with its own field zeroed.
      a.setU32(16, 0);
      a.setU32(16, gptCrc32(ConstArray(sector.data(), size)));
    }
    GptHeader header;
    EXPECT_EQ(decodeGptHeader(view(sector), header), c.status) << c.name;
  }
  GptHeader header;
  // Sector 1's real bytes, but a view of only 100 bytes still reports NoSignature.
  EXPECT_EQ(decodeGptHeader(ConstArray(disk_.data() + kSectorSize, 100), header), GptHeaderStatus::NoSignature);
}

// Entries that are reversed, overlap, leave the usable sectors or the disk are
// listed with what is wrong; a CRC over the changed array no longer matches;
// an array shorter than the header says yields only its whole entries.
TEST_F(GptDisk, DamagedEntriesCarryTheirProblems) {
  GptHeader header;
  ASSERT_EQ(decodeGptHeader(view(sectors(1, 1)), header), GptHeaderStatus::Sound);
  // The primary array: 32 sectors from LBA 2.
  std::vector<uint8_t> array = sectors(2, 32);
  Array a = edit(array);
  // Copies a whole 128-byte entry, type GUID included, so each copy counts as used; 32 and 40 are
  // its first and last LBA.
  auto copyEntry = [&](uint32_t from, uint32_t to) { a.copyFrom(to * 128, array.data() + from * 128, 128); };
  copyEntry(0, 2);
  // 60000 to 70000 lies inside entry 0's 2048 to 71679.
  a.setU64(2 * 128 + 32, 60000);  // inside entry 0
  a.setU64(2 * 128 + 40, 70000);
  copyEntry(0, 3);
  // Beyond both the 143360-sector disk and the last usable sector 143326.
  a.setU64(3 * 128 + 32, 150000);  // past the disk
  a.setU64(3 * 128 + 40, 160000);
  copyEntry(0, 4);
  // Reversed but inside the usable range, so only kGptEntryReversed is expected.
  a.setU64(4 * 128 + 32, 140000);  // reversed
  a.setU64(4 * 128 + 40, 139999);
  copyEntry(0, 127);
  // 100 to 200 lies before the first usable sector 2048.
  a.setU64(127 * 128 + 32, 100);  // before the first usable sector
  a.setU64(127 * 128 + 40, 200);

  EXPECT_FALSE(gptEntriesCrcMatches(header, view(array)));
  std::vector<GptEntry> entries = decodeGptEntries(header, view(array), kDiskSectors);
  // Entries come back in index order: 0, 1, 2, 3, 4, 127.
  ASSERT_EQ(entries.size(), 6u);
  struct Expect {
    uint32_t index;
    uint32_t problems;
  };
  const Expect expected[] = {
      {0, kGptEntryOverlaps},
      {1, 0},
      {2, kGptEntryOverlaps},
      {3, kGptEntryOutsideUsable | kGptEntryPastDisk},
      {4, kGptEntryReversed},
      {127, kGptEntryOutsideUsable},
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].index, expected[i].index);
    EXPECT_EQ(entries[i].problems, expected[i].problems) << "entry " << entries[i].index;
  }
  // Each overlapping entry names the other; entry 1 starts at 73728, past entry 2's end.
  EXPECT_EQ(entries[0].overlapsWith, 2u);
  EXPECT_EQ(entries[2].overlapsWith, 0u);
  EXPECT_EQ(entries[4].sectors(), 0u);

  // Three whole entries and half of the fourth.
  EXPECT_FALSE(gptEntriesCrcMatches(header, ConstArray(array.data(), 448)));
  // 448 bytes is 3 * 128 + 64, so only three whole entries are decoded.
  EXPECT_EQ(decodeGptEntries(header, ConstArray(array.data(), 448), kDiskSectors).size(), 3u);
  GptHeader wide = header;
  // With an entry size of 100 the header is not sound, so no entries are decoded.
  wide.entrySize = 100;  // an unsound header's entries are not read
  EXPECT_TRUE(decodeGptEntries(wide, view(array), kDiskSectors).empty());
}
