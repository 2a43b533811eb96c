// The directory entry and directory sector tests on entries written by mtools,
// patched into the forms damage and foreign code pages produce.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/ScanDisk.h"
#include "ondisk/fat/DirName.h"
#include "ondisk/fat/DirSector.h"
#include "ondisk/fat/FatBoot.h"

using namespace scantest;

namespace {

constexpr uint32_t kPlain = 437;
constexpr uint32_t kJapanese = ondisk::kCodePageShiftJis;
using Patch = std::function<void(Array)>;

// The FAT12 volume's parameters, a copy of the first sector of its root directory, and the LBA of
// the first sector of the directory named SUBDIR in that root, or 0 when no entry there has that
// name.
struct Fat12 {
  FAT_FS_PARAMS params;
  Sector root;
  uint32_t subdirLba = 0;
};

const Fat12& fat12() {
  // A function-local static, built once by this lambda on the first call; every later call returns
  // the same object, so the disk is parsed once per test program.
  static const Fat12 fs = [] {
    Fat12 f;
    const ScanDisk& disk = ScanDisk::get();
    // The boot sector is the first sector of partition 1, and the LBAs in params count from that
    // partition start.
    makeFatFsParams(disk.partStart(1), view(disk.sector(disk.partStart(1))), f.params);
    // Only the first root sector is kept, so the scans below and in readmeEntry see
    // kDirEntriesPerSector entries at most.
    f.root = disk.sector(f.params.rootDirLba);
    for (uint32_t i = 0; i < ondisk::kDirEntriesPerSector; ++i) {
      // Matches the 11-byte short name, 8 name bytes then 3 extension bytes padded with spaces,
      // and turns the entry's first cluster into an LBA through params; if several entries
      // matched, the last one would win.
      if (std::memcmp(f.root.data() + i * 32, "SUBDIR     ", 11) == 0)
        f.subdirLba = f.params.get_cluster_LBA(ondisk::dirEntryFirstCluster(view(f.root).sub(i * 32, 32)));
    }
    return f;
  }();
  return fs;
}

// The 32 bytes of README.TXT as mtools wrote them.
Sector readmeEntry() {
  const Sector& root = fat12().root;
  for (uint32_t i = 0; i < ondisk::kDirEntriesPerSector; ++i) {
    // A 32-byte copy, so the patches in EntryTest never reach the shared root sector.
    if (std::memcmp(root.data() + i * 32, "README  TXT", 11) == 0) return Sector(root.begin() + i * 32, root.begin() + i * 32 + 32);
  }
  // A non-fatal failure, so the caller still gets 32 bytes to work on and the test goes on
  // reporting.
  ADD_FAILURE() << "README.TXT not in the FAT12 root";
  return Sector(32);
}

// Rewrites only bytes 0-7 with the first n given bytes padded with 0x20, so the extension bytes
// 8-10 keep README's "TXT"; for example name("AB?", 3) gives "AB?     ". n counts bytes, so
// embedded 0x00 or 0x05 bytes are written as they are.
Patch name(const char* bytes, size_t n) {
  return [bytes, n](Array e) {
    for (uint32_t i = 0; i < 8; ++i) e.setU8(i, i < n ? static_cast<uint8_t>(bytes[i]) : 0x20);
  };
}

}  // namespace

TEST(Directory, EntryTest) {
  struct EntryCase {
    const char* what;
    Patch patch;
    // maxSize 0 passes the entry as written while 10 rejects it and 1000 accepts it, so 0 sets no
    // limit on the size field.
    uint32_t maxSize;
    bool plain;     // code page 437
    bool japanese;  // code page 932
  };
  // Patched offsets: 11 attribute, 22 time as hour<<11 | minute<<5 | two-second units, 24 date
  // with the month at bit 5, 26 first cluster, 28 size. "23:59:60" writes 30 two-second units and
  // is accepted. Rows that differ between the two columns are double-byte names.
  const EntryCase cases[] = {
      {"as written", [](Array) {}, 0, true, true},
      {"size within maxSize", [](Array) {}, 1000, true, true},
      {"size above maxSize", [](Array) {}, 10, false, false},
      {"attribute bit 0x40", [](Array e) { e.setU8(11, 0x60); }, 0, false, false},
      {"attribute bit 0x80", [](Array e) { e.setU8(11, 0x81); }, 0, false, false},
      {"hour 24", [](Array e) { e.setU16(22, 24 << 11); }, 0, false, false},
      {"minute 60", [](Array e) { e.setU16(22, 60 << 5); }, 0, false, false},
      {"two-second unit 31", [](Array e) { e.setU16(22, 31); }, 0, false, false},
      {"23:59:60", [](Array e) { e.setU16(22, (23 << 11) | (59 << 5) | 30); }, 0, true, true},
      {"date 0", [](Array e) { e.setU16(24, 0); }, 0, false, false},
      {"month 13", [](Array e) { e.setU16(24, (20 << 9) | (13 << 5) | 1); }, 0, false, false},
      {"day 0", [](Array e) { e.setU16(24, (20 << 9) | (1 << 5)); }, 0, false, false},
      {"directory of 100 bytes", [](Array e) { e.setU8(11, 0x10); e.setU32(28, 100); }, 0, false, false},
      {"directory of 1024 bytes", [](Array e) { e.setU8(11, 0x10); e.setU32(28, 1024); }, 0, true, true},
      {"leading space", name(" ABC", 4), 0, false, false},
      {"space inside the name", name("AB C", 4), 0, false, false},
      {"question mark", name("AB?", 3), 0, false, false},
      {"lower case and tilde", name("readme~1", 8), 0, true, true},
      {"space inside the extension", [](Array e) { e.setU8(9, ' '); }, 0, false, false},
      {"control character", name("AB\x01", 3), 0, false, false},
      {"deleted", [](Array e) { e.setU8(0, 0xE5); }, 0, true, true},
      {"escaped leading 0xE5", name("\x05\x40", 2), 0, true, true},
      {"long-name entry with any name", [](Array e) { e.setU8(11, 0x0F); e.setU16(26, 0); e.setU8(1, 0x01); }, 0, true, true},
      {"long-name entry with a cluster", [](Array e) { e.setU8(11, 0x0F); e.setU16(26, 5); }, 0, false, false},
      {"long-name entry with reserved byte", [](Array e) { e.setU8(11, 0x0F); e.setU16(26, 0); e.setU8(12, 1); }, 0, false, false},
      {"label with spaces", [](Array e) { e.setU8(11, 0x08); std::memcpy(e.data(), "MY LABEL   ", 11); }, 0, true, true},
      {"label padded with zeros", [](Array e) { e.setU8(11, 0x28); std::memcpy(e.data(), "DISK\0\0\0\0\0\0\0", 11); }, 0, true, true},
      {"label starting with zero", [](Array e) { e.setU8(11, 0x08); std::memcpy(e.data(), "\0DISK      ", 11); }, 0, false, false},
      {"label with a slash", [](Array e) { e.setU8(11, 0x08); std::memcpy(e.data(), "A/B        ", 11); }, 0, false, false},
      // Double-byte names: a trail byte 0x5C is no single character, 0x81 0xAD is an empty cell.
      {"kanji with trail 0x5C", name("\x95\x5C\x8E\x86", 4), 0, false, true},
      {"unassigned cell", name("\x81\xAD", 2), 0, true, false},
      {"unassigned single 0x85", name("\x85\x40", 2), 0, true, false},
      {"half-width katakana", name("\xB1\xB2\xB3", 3), 0, true, true},
      {"lead byte cut by the extension", name("ABCDEFG\x93", 8), 0, true, false},
      {"deleted kanji leaves its trail byte", name("\xE5\x5C" "ABC", 5), 0, false, true},
      {"deleted name with a bad second byte", name("\xE5\x01" "ABC", 5), 0, false, false},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sector entry = readmeEntry();
    // Every case starts from a fresh copy of README.TXT, so no patch leaks into the next case.
    c.patch(edit(entry));
    // The same patched bytes are judged under both code pages.
    EXPECT_EQ(isValidDirEntry(view(entry), c.maxSize, kPlain), c.plain);
    EXPECT_EQ(isValidDirEntry(view(entry), c.maxSize, kJapanese), c.japanese);
  }
  // A view of 31 bytes, one short of an entry, is rejected even though its bytes are a sound
  // entry.
  EXPECT_FALSE(isValidDirEntry(ConstArray(readmeEntry().data(), 31), 0, kPlain));
}

TEST(Directory, Cp932CellsFollowTheCodePage) {
  // Arguments are lead byte then trail byte; each pair tests one side of a boundary of the
  // assigned range.
  EXPECT_TRUE(ondisk::isShiftJisAssigned(0x88, 0x9F));   // first level-1 kanji
  EXPECT_FALSE(ondisk::isShiftJisAssigned(0x88, 0x9E));
  EXPECT_TRUE(ondisk::isShiftJisAssigned(0x98, 0x72));   // last level-1 kanji
  EXPECT_FALSE(ondisk::isShiftJisAssigned(0x98, 0x73));
  EXPECT_TRUE(ondisk::isShiftJisAssigned(0xFC, 0x4B));   // last cell of the code page
  EXPECT_FALSE(ondisk::isShiftJisAssigned(0xFC, 0x4C));
  EXPECT_FALSE(ondisk::isShiftJisAssigned(0x89, 0x7F));  // 0x7F is never a trail byte
  EXPECT_FALSE(ondisk::isShiftJisAssigned(0x85, 0x40));  // not a lead byte
  EXPECT_FALSE(ondisk::isShiftJisAssigned(0xEE, 0xED));
}

TEST(Directory, SectorTest) {
  struct SectorCase {
    const char* what;
    bool subdir;  // start from the subdirectory's first sector, else the root's
    Patch patch;
    bool passes;
    // Compared only when passes is true; isFirst is not listed because it is expected to equal
    // subdir.
    bool isFull;
  };
  auto entryByte = [](uint32_t entry, uint32_t offset, uint8_t value) {
    return [=](Array s) { s.setU8(entry * 32 + offset, value); };
  };
  auto zeroFrom = [](uint32_t offset) {
    // Clears bytes offset to 511; from 64 it keeps the first two entries, the . and .. of a new
    // directory.
    return [=](Array s) { for (uint32_t i = offset; i < 512; ++i) s.setU8(i, 0); };
  };
  // Patches work on a copy of the sector: entry N starts at N * 32, 26 is the low cluster word, 20
  // the high word, 24 the date.
  const SectorCase cases[] = {
      {"root as written", false, [](Array) {}, true, false},
      {"subdirectory as written", true, [](Array) {}, true, false},
      {"new subdirectory: only . and ..", true, zeroFrom(64), true, false},
      {". pointing at cluster 0", true, [](Array s) { s.setU16(26, 0); s.setU16(20, 0); }, false, false},
      {"every entry dated 0", false, [](Array s) { for (int i = 0; i < 16; ++i) s.setU16(i * 32 + 24, 0); }, false, false},
      {"a used entry with attribute 0x40", false, entryByte(1, 11, 0x40), false, false},
      {"a deleted entry with garbage", false, [](Array s) { s.setU8(32, 0xE5); s.setU8(32 + 11, 0xC0); }, true, false},
      {"data after the end marker", false, [](Array s) { s.setU8(511, 1); }, false, false},
      {"used entry after a wiped one",
       false, [](Array s) { for (int i = 0; i < 32; ++i) s.setU8(15 * 32 + i, s.u8(i + 32 * 2)); s.setU8(14 * 32 + 1, 1); }, false, true},
      {"only zeros", false, zeroFrom(0), false, false},
      {"only deleted garbage", false, [](Array s) { for (int i = 0; i < 16; ++i) { s.setU8(i * 32, 0xE5); s.setU8(i * 32 + 11, 0xFF); } }, false, true},
  };
  for (const SectorCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The subdirectory sector is read from the disk each time, the root copied from fat12(), so
    // each case patches fresh bytes.
    Sector sector = c.subdir ? ScanDisk::get().sector(fat12().subdirLba) : fat12().root;
    c.patch(edit(sector));
    std::optional<DirSectorInfo> info = checkDirSector(view(sector), 0, kPlain);
    // Stops the test on the first case whose pass or fail differs; the fields below are checked
    // only when a result comes back.
    ASSERT_EQ(info.has_value(), c.passes);
    if (info) {
      EXPECT_EQ(info->isFull, c.isFull);
      // Only the subdirectory's first sector starts with . and .., and the root's expected isFirst
      // is false.
      EXPECT_EQ(info->isFirst, c.subdir);
    }
  }
  // A 511-byte view is rejected although it holds the root's bytes.
  EXPECT_FALSE(checkDirSector(ConstArray(fat12().root.data(), 511), 0, kPlain));
}

// The largest cluster counts short entries only, up to the first free entry.
TEST(Directory, MaxClusterSkipsLongNamesAndStopsAtTheEnd) {
  Sector sector = fat12().root;
  Array s = edit(sector);
  uint32_t used = 0;
  while (used < 16 && s.u8(used * 32) != 0) ++used;
  ASSERT_GE(used, 3u);
  ASSERT_LT(used, 15u);
  uint32_t longName = 0;
  while (longName < used && s.u8(longName * 32 + 11) != 0x0F) ++longName;
  ASSERT_LT(longName, used) << "mtools wrote no long name";
  std::optional<DirSectorInfo> original = checkDirSector(view(sector), 0, kPlain);
  ASSERT_TRUE(original);
  uint32_t before = original->maxCluster;
  // For a short entry, bytes 20-21 would be the high cluster word; an unchanged maximum shows
  // long-name entries are skipped.
  s.setU16(longName * 32 + 20, 0x7777);  // a long-name entry's bytes 20-21 are name characters
  std::optional<DirSectorInfo> withLongName = checkDirSector(view(sector), 0, kPlain);
  ASSERT_TRUE(withLongName);
  EXPECT_EQ(withLongName->maxCluster, before);
  // A wiped entry (first byte 0, the rest not) ends the count: its cluster does not count.
  s.setU8(used * 32 + 1, 'X');
  s.setU16(used * 32 + 26, 0x7FFF);
  std::optional<DirSectorInfo> wiped = checkDirSector(view(sector), 0, kPlain);
  ASSERT_TRUE(wiped);
  EXPECT_EQ(wiped->maxCluster, before);
  // Inside the used entries a larger cluster raises the maximum.
  uint32_t shortEntry = longName == 0 ? used - 1 : 0;
  // A fresh copy, without the long-name and wiped-entry patches above.
  Sector raised = fat12().root;
  edit(raised).setU16(shortEntry * 32 + 26, 0x0FFF);
  edit(raised).setU16(shortEntry * 32 + 20, 0x0001);
  std::optional<DirSectorInfo> raisedInfo = checkDirSector(view(raised), 0, kPlain);
  ASSERT_TRUE(raisedInfo);
  // High word 0x0001 at byte 20 and low word 0x0FFF at byte 26 combine to (1 << 16) | 0x0FFF =
  // 0x10FFF, even on a FAT12 volume.
  EXPECT_EQ(raisedInfo->maxCluster, 0x10FFFu);
}
