// The volume reader on its own: the bitmap, FAT entries across FAT12 sector
// groups and copy choice, names from hand-made directory entries, and the
// chain check behind the file statuses.
#include <array>

#include "ondisk/fat/DirEntryName.h"
#include "support/FatTestImage.h"
#include "fat/FATDrive.h"
#include "ondisk/fat/DirSector.h"

using namespace fattest;

namespace {

using Entry = std::array<uint8_t, 32>;

// FAT packs a date as years since 1980 in bits 9-15, the month in bits 5-8 and the day in bits
// 0-4, so the 31 here stands for 2011.
constexpr uint16_t kDate = (31 << 9) | (3 << 5) | 7;  // 2011-03-07
// FAT keeps hours in bits 11-15, minutes in bits 5-10 and halved seconds in bits 0-4, so the 15
// means 30 seconds; the Properties text shows the raw fields as 10:20:15.
constexpr uint16_t kTime = (10 << 11) | (20 << 5) | 15;

// Builds a 32-byte short entry: the 11-byte space-padded name, the attribute byte at offset 11
// (0x20 unless given), case bits at 12, then the shared time and date at 22 and 24. The
// first-cluster fields stay zero.
Entry shortEntry(const char* name11, uint8_t caseBits = 0, uint8_t attr = 0x20) {
  Entry e{};
  std::memcpy(e.data(), name11, 11);
  Array a(e.data(), 32);
  a.setU8(11, attr);
  a.setU8(12, caseBits);
  a.setU16(22, kTime);
  a.setU16(24, kDate);
  return e;
}

// A directory entry (attribute 0x10) whose first cluster, the low word at offset 26, is set; used
// for "." and "..", where the parser takes the parent's cluster from "..".
Entry dotEntry(const char* name11, uint16_t cluster) {
  Entry e = shortEntry(name11, 0, 0x10);
  Array(e.data(), 32).setU16(26, cluster);
  return e;
}

// One long-name entry: order byte, attribute 0x0F, the checksum of its short entry at offset 13,
// and up to 13 UTF-16 units at the fixed offsets. A shorter part gets one 0 unit, then 0xFFFF
// padding, so "foo.txt" fills units 0-6, puts 0 in unit 7 and 0xFFFF in 8-12. A part of exactly 13
// units gets no terminator, and units past 13 are dropped.
Entry longEntry(uint8_t order, const std::u16string& part, const Entry& shortOne) {
  static constexpr uint32_t kOffsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  Entry e{};
  Array a(e.data(), 32);
  a.setU8(0, order);
  a.setU8(11, 0x0F);
  a.setU8(13, fatShortNameChecksum(ConstArray(shortOne.data(), 32)));
  for (size_t i = 0; i < 13; ++i) {
    uint16_t unit = i < part.size() ? part[i] : (i == part.size() ? 0 : 0xFFFF);
    a.setU16(kOffsets[i], unit);
  }
  return e;
}

// Writing 0xE5 over the first byte marks the entry deleted; for a short entry this also loses the
// name's first character.
Entry deletedCopy(Entry e) {
  e[0] = 0xE5;
  return e;
}

// Lays the entries back to back, 32 bytes each, as they sit in a directory cluster.
std::vector<uint8_t> join(const std::vector<Entry>& entries) {
  std::vector<uint8_t> bytes;
  for (const Entry& e : entries) bytes.insert(bytes.end(), e.begin(), e.end());
  return bytes;
}

// Keeps its own copy of the FAT16 fixture so a test can patch FAT entries in bytes before make
// builds the drive over them. The copy-choice bitmap starts cleared, so every FAT sector comes
// from the first copy, and the unreadable ranges are passed through.
struct Fat16Drive {
  std::vector<uint8_t> bytes;
  std::unique_ptr<FATDrive> drive;
  Fat16Drive() : bytes(volume("fat16").bytes) {}
  FATDrive& make(std::vector<UnreadableRange> unreadable = {}) {
    const Volume& v = volume("fat16");
    drive = std::make_unique<FATDrive>(driverOver(bytes), v.params, Bitmap(v.params.sectorsPerFat), std::move(unreadable));
    return *drive;
  }
};

}  // namespace

// set returns the bit's previous value and the count changes only when a bit flips; an index equal
// to the size throws rather than growing the map.
TEST(Bitmap, CountsSetBitsAndRefusesIndicesPastItsEnd) {
  Bitmap bits(10);
  EXPECT_FALSE(bits.set(9, true));
  EXPECT_TRUE(bits.set(9, true));  // previous value, count unchanged
  EXPECT_FALSE(bits.set(0, true));
  EXPECT_EQ(bits.setCount(), 2u);
  EXPECT_TRUE(bits.test(9));
  EXPECT_FALSE(bits.test(8));
  EXPECT_TRUE(bits.set(0, false));
  EXPECT_EQ(bits.setCount(), 1u);
  EXPECT_THROW(bits.test(10), std::runtime_error);
  EXPECT_THROW(bits.set(10, true), std::runtime_error);
}

// FAT12 entries are read in groups of three sectors (1024 entries); entry
// 1023 ends the first group and 1024 starts the next. A sector marked for
// the mirror is read from the mirror.
TEST(FatsReader, Fat12GroupsAndCopyChoice) {
  const Volume& v = volume("fat12");
  std::vector<uint8_t> bytes = v.bytes;
  // FAT12 entries take 1.5 bytes, so 1024 entries fill exactly three 512-byte sectors; 1023 is the
  // last of the first group and 1024 the first of the second.
  setFatEntry(bytes, v, 1023, 0xABC);
  setFatEntry(bytes, v, 1024, 0x123);
  // Entry 2000 first gets 0x111, so only the later write to the mirror makes the two copies
  // differ.
  setFatEntry(bytes, v, 2000, 0x111, true);
  setFatEntry(bytes, v, 2000, 0x111);
  writeFatEntry(FatType::FAT12, 2000, fatView(bytes, v.params, true), 0x222);  // mirror differs
  // Entry 2000 starts at byte 2000*3/2 = 3000, and 3000/512 = 5; both its bytes (3000-3001) lie in
  // FAT sector 5, whose choice bit picks the copy.
  const uint32_t sectorOf2000 = 2000 * 3 / 2 / 512;
  Bitmap choice(v.params.sectorsPerFat);
  for (bool mirror : {false, true}) {
    SCOPED_TRACE(mirror);
    choice.set(sectorOf2000, mirror);
    // A new reader each round picks up the choice bitmap as it stands.
    FatsReader reader(driverOver(bytes), v.params, choice);
    EXPECT_EQ(reader.readFatEntryOf(1023), 0xABCu);
    EXPECT_EQ(reader.readFatEntryOf(1024), 0x123u);
    // Going back to 1023 after 1024 makes the reader load the first group again instead of reading
    // from the group it holds.
    EXPECT_EQ(reader.readFatEntryOf(1023), 0xABCu);  // back to the first group
    EXPECT_EQ(reader.readFatEntryOf(2000), mirror ? 0x222u : 0x111u);
    // The entry one past the last cluster reads as 0 rather than throwing.
    EXPECT_EQ(reader.readFatEntryOf(reader.clusterEnd()), 0u);
  }
  FAT_FS_PARAMS odd = v.params;
  odd.sectorsPerFat = 14;  // no FAT variant has this size
  // Construction throws rather than pick an entry width for a size between the FAT12 and FAT16
  // ranges.
  EXPECT_THROW(FatsReader(driverOver(bytes), odd, Bitmap(14)), std::runtime_error);
}

TEST(FATDrive, NamesFromLongAndShortEntries) {
  Fat16Drive f;
  FATDrive& drive = f.make();
  // foo is a live short entry and gone its deleted form; longer and smile are the short entries
  // the long entries below attach to through their checksums.
  const Entry foo = shortEntry("FOO     TXT");
  const Entry gone = shortEntry("\xE5OO     TXT");
  const Entry longer = shortEntry("AVERYL~1TXT");
  const Entry smile = shortEntry("SMILE~1 TXT");
  // Flipping bits of the checksum byte at offset 13 detaches this long entry from foo, so the
  // short name is shown.
  Entry wrongSum = longEntry(0x41, u"foo.txt", foo);
  wrongSum[13] ^= 0x5A;
  struct Case {
    const char* what;
    std::vector<Entry> previous;  // the directory's previous cluster
    std::vector<Entry> current;   // the short entry comes last
    std::string expected;
  };
  // The part with order 0x42 (0x40 marks the last part) comes first on disk and holds the name's
  // end; the 13-unit first part has no terminator. A deleted short name shows "#" for its lost
  // first character, and a 0x05 first byte stands for a real 0xE5 first character, shown as
  // U+03C3. Case bit 0x08 lowers the base name and 0x10 the extension.
  const Case cases[] = {
      {"long name", {}, {longEntry(0x41, u"foo.txt", foo), foo}, "foo.txt"},
      {"two long-name entries", {},
       {longEntry(0x42, u"e.txt", longer), longEntry(0x01, u"A very long n", longer), longer}, "A very long ne.txt"},
      {"long name in the previous cluster", {longEntry(0x41, u"foo.txt", foo)}, {foo}, "foo.txt"},
      {"wrong checksum", {}, {wrongSum, foo}, "FOO.TXT"},
      {"missing first part", {}, {longEntry(0x01, u"A very long n", longer), longer}, "AVERYL~1.TXT"},
      {"deleted long name", {}, {deletedCopy(longEntry(0x41, u"foo.txt", foo)), gone}, "foo.txt"},
      {"deleted short name", {}, {gone}, "#OO.TXT"},
      {"live long name before a deleted entry", {}, {longEntry(0x41, u"foo.txt", foo), gone}, "#OO.TXT"},
      {"escaped 0xE5", {}, {shortEntry("\x05" "AB     TXT")}, "\u03C3AB.TXT"},
      {"lower-case bits", {}, {shortEntry("README  TXT", 0x18)}, "readme.txt"},
      {"lower-case name only", {}, {shortEntry("README  TXT", 0x08)}, "readme.TXT"},
      {"surrogate pair", {}, {longEntry(0x41, u"\U0001F600.txt", smile), smile}, "\U0001F600.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> previous = join(c.previous);
    const std::vector<uint8_t> current = join(c.current);
    // The window sees the current cluster's entries and, when there are any, those of the previous
    // cluster, so a long name split across a cluster boundary still joins its short entry.
    DirEntryWindow window(current.data(), c.current.size(), previous.empty() ? nullptr : previous.data(),
                          c.previous.size());
    tree::Node list(tree::Node::ATTACHED, tree::KEY_NONE);
    DirParseResult result;
    // 100 is the index of the window's first entry; the single element is indexed at the short
    // entry, the last one.
    ASSERT_TRUE(drive.parseDirectoryEntries(window, 100, false, false, false, list, result));
    ASSERT_EQ(list.Elems.size(), 1u);
    EXPECT_EQ(list.Elems[0].Name, c.expected);
    EXPECT_EQ(list.Elems[0].Index, 100 + c.current.size() - 1);
    // Deletion follows the short entry's first byte alone: a deleted long name still names a
    // deleted short entry, while a live long name is not attached to a deleted one.
    EXPECT_EQ(list.Elems[0].has(tree::Elem::DELETED), c.current.back()[0] == 0xE5);
  }
}

// Dots may only open a directory: a "." later in a chain ends the parse.
TEST(FATDrive, DotsOpenADirectoryOnly) {
  Fat16Drive f;
  FATDrive& drive = f.make();
  // "." and ".." lead the listing, ".." pointing at cluster 9, then one file.
  const std::vector<uint8_t> opening = join({dotEntry(".          ", 5), dotEntry("..         ", 9), shortEntry("A       TXT")});
  const std::vector<uint8_t> plain = join({shortEntry("A       TXT")});
  struct Case {
    const std::vector<uint8_t>* bytes;
    bool requireDot, rejectDot, ok;
  };
  // requireDot fails a listing without leading dots and rejectDot fails one that has them; the
  // other two cases pass.
  for (const Case& c : {Case{&opening, true, false, true}, Case{&opening, false, true, false},
                        Case{&plain, true, false, false}, Case{&plain, false, true, true}}) {
    DirEntryWindow window(c.bytes->data(), c.bytes->size() / 32, nullptr, 0);
    tree::Node list(tree::Node::ATTACHED, tree::KEY_NONE);
    DirParseResult result;
    EXPECT_EQ(drive.parseDirectoryEntries(window, 0, c.requireDot, c.rejectDot, false, list, result), c.ok);
    // On success the dots themselves are not listed; the ".." cluster comes back in the result.
    if (c.ok && c.bytes == &opening) {
      EXPECT_TRUE(result.hasDotDot);
      EXPECT_EQ(result.dotDotCluster, 9u);
      ASSERT_EQ(list.Elems.size(), 1u);
      EXPECT_EQ(list.Elems[0].Name, "A.TXT");
    }
  }
}

// 5000 bytes with 2048-byte clusters: three clusters, NEXT, NEXT, EOF; a
// deleted file needs three free clusters in a row.
TEST(FATDrive, ChainCheckCoversTheFileSize) {
  const Volume& v = volume("fat16");
  ASSERT_EQ(v.params.sectorsPerCluster, 4u);
  const uint32_t c = v.params.clusterCount() - 10;
  struct Case {
    const char* what;
    std::array<uint32_t, 3> entries;
    bool deleted, ok;
  };
  // The scattered chain runs c, c+2, c+1, then end of chain: still three clusters. 0xFFF7 is the
  // FAT16 bad-cluster mark. A third cluster that links on instead of ending fails, and for a
  // deleted file any non-zero entry means a cluster no longer free.
  const Case cases[] = {
      {"live chain", {c + 1, c + 2, 0xFFFF}, false, true},
      {"scattered chain", {c + 2, 0xFFFF, c + 1}, false, true},
      {"ends after two clusters", {c + 1, 0xFFFF, 0}, false, false},
      {"no end at the last cluster", {c + 1, c + 2, c + 3}, false, false},
      {"links into a bad cluster", {c + 1, c + 2, 0xFFF7}, false, false},
      {"deleted, free clusters", {0, 0, 0}, true, true},
      {"deleted, second cluster reused", {0, 7, 0}, true, false},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    Fat16Drive f;
    // Each case patches clusters c, c+1 and c+2 in a fresh copy of the image.
    for (uint32_t i = 0; i < 3; ++i) setFatEntry(f.bytes, v, c + i, cs.entries[i]);
    FATDrive& drive = f.make();
    // The flag starts true to show checkChain clears it when nothing in the chain is unreadable.
    bool unreadable = true;
    // (5000+511)/512 = 10 sectors; at 4 sectors a cluster that takes 3 clusters, so the chain must
    // run exactly three and end.
    EXPECT_EQ(drive.checkChain(c, (5000 + 511) / 512, cs.deleted, unreadable), cs.ok);
    EXPECT_FALSE(unreadable);
  }
  Fat16Drive f;
  setFatEntry(f.bytes, v, c, c + 1);
  setFatEntry(f.bytes, v, c + 1, 0xFFFF);
  // Data clusters are numbered from 2, so cluster c+1 starts (c+1-2)*4 sectors into the data area;
  // secondLba+3 is that cluster's last sector.
  const uint32_t secondLba = v.params.dataClusterLba + (c - 1) * 4;
  FATDrive& drive = f.make({UnreadableRange{secondLba + 3, 1}});
  bool unreadable = false;
  // 8 sectors is two clusters: the chain still checks out, while the unreadable sector inside it
  // sets the flag.
  EXPECT_TRUE(drive.checkChain(c, 8, false, unreadable));
  EXPECT_TRUE(unreadable);
}
