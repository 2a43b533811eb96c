// The structure views: exact text for real sectors of the fixture disk and
// for hand-built ones, the changed-from forms, and where listings stop.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScanDisk.h"
#include "discovery/Views.h"
#include "storage/Driver.h"
#include "storage/ReaderFile.h"

using scantest::ScanDisk;

namespace {

// An in-memory disk of whole 512-byte sectors, all zero at first, which tests fill by hand through
// sector() and then read back through a Driver.
class MemoryReader : public dt::Reader {
 public:
  // The byte count goes to setSize so the Driver sees the disk's size before any read.
  explicit MemoryReader(uint64_t sectors) : bytes_(sectors * 512) { setSize(bytes_.size()); }
  uint8_t* sector(uint64_t lba) { return bytes_.data() + lba * 512; }
  bool read(uint64_t offset, void* buffer, uint64_t length) override {
    // Written as length > size - offset so that offset + length cannot wrap around. For example,
    // with 512 bytes, offset 500 and length 20 fail because 20 > 12, while offset 512 with length
    // 0 succeeds.
    if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
    std::memcpy(buffer, bytes_.data() + offset, length);
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// One Driver over the fixture image, built on first use and shared by every test here. A failed
// open is only reported through EXPECT, so the Driver is still made and later reads fail instead.
const Driver& fixtureDriver() {
  static std::shared_ptr<Driver> driver = [] {
    auto file = std::make_shared<dt::ReaderFile>();
    EXPECT_TRUE(file->open(ScanDisk::get().imagePath()));
    return std::make_shared<Driver>(file, 512);
  }();
  return *driver;
}

ConstArray view(const scantest::Sector& s) { return scantest::view(s); }

// The search restarts one byte after each hit, so overlapping occurrences count as well: "aaa" in
// "aaaa" gives 2.
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A trailing newline adds no empty line, but a last line without a newline is still returned; the
// FAT sector test relies on this to measure its incomplete last line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Writes MBR partition entry i (0 to 3) into the table at offset 446, 16 bytes per entry. A
// shorter vector leaves the rest of the entry as it was.
void putEntry(scantest::Sector& s, int i, const std::vector<uint8_t>& bytes) {
  std::memcpy(s.data() + 446 + 16 * i, bytes.data(), bytes.size());
}

// A short directory entry with a valid date and time.
void putDirEntry(uint8_t* at, const char* name11, uint8_t attr, uint32_t cluster, uint32_t size) {
  // Directory entry layout: name at 0 (11 bytes), attribute at 11, cluster high word at 20, time
  // at 22, date at 24, cluster low word at 26, size at 28.
  std::memcpy(at, name11, 11);
  at[11] = attr;
  // Time packs hours, minutes and seconds / 2, so 13, 45, 10 reads as 13:45:20. Date packs years
  // since 1980, month and day, so 29, 7, 4 is shown as 07:04:2009.
  const uint16_t time = (13 << 11) | (45 << 5) | 10, date = ((2009 - 1980) << 9) | (7 << 5) | 4;
  std::memcpy(at + 22, &time, 2);
  std::memcpy(at + 24, &date, 2);
  const uint16_t high = static_cast<uint16_t>(cluster >> 16), low = static_cast<uint16_t>(cluster);
  std::memcpy(at + 20, &high, 2);
  std::memcpy(at + 26, &low, 2);
  std::memcpy(at + 28, &size, 4);
}

}  // namespace

// The expected text is the fixture MBR's four entries exactly as the view prints them, including
// sizes and padding.
TEST(Views, PartitionTableOfTheFixtureMbr) {
  std::ostringstream out;
  viewPartitionTableAt(out, 0, fixtureDriver());
  EXPECT_EQ(out.str(),
            "Partition Table (0;0;1;LBA=0)\n"
            "-Boot-System---Start CHS----Start LBA----Finish CHS-----Sectors---Size--\n"
            "0  No FAT 12 (   0; 32;33)       2048 (    0; 97;33)       4096 2.097MB\n"
            "1  No BigDOS (   0; 97;34)       6144 (    1;102;37)      16384 8.389MB\n"
            "2  No FAT32X (   1;102;38)      22528 (    5;187;54)      69632 35.65MB\n"
            "3  No Extend (   5;187;55)      92160 (    7;100;29)      26624 13.63MB\n"
            "Sector Signature: aa55h\n");
}

TEST(Views, PartitionTableColumnsAndSignatureOnlyChange) {
  auto reader = std::make_shared<MemoryReader>(1);
  Driver driver(reader, 512);
  scantest::Sector table(512, 0), old(512, 0);
  // Boot byte 01, an unlisted type, cylinder bits 8-9 in the sector byte.
  putEntry(table, 0, {0x01, 0x01, 0x01, 0x00, 0xAB, 0xFE, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0xE8, 0x03, 0, 0});
  // Entry 1 traced: sector byte C1h gives sector 1 and cylinder bits 3, so the start cylinder is
  // 3*256+10h = 784. The end is 43h and 20h, giving sector 3 and cylinder 256+32 = 288. The LBA is
  // 00010000h = 65536 and the count 00020000h = 131072, which is 67.11MB.
  putEntry(table, 1, {0x80, 0x00, 0xC1, 0x10, 0x07, 0x02, 0x43, 0x20, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00});
  // old is taken before the signature is set, so the two sectors differ only in bytes 510-511. The
  // changed-from block therefore repeats the same entries with signature 0000h.
  old = table;
  table[510] = 0x55;
  table[511] = 0xAA;
  std::ostringstream out;
  viewPartitionTable(out, view(table), 0, driver, view(old));
  // Entry 0: end sector byte FFh gives sector 63 and cylinder bits 3, so the end cylinder is
  // 3*256+255 = 1023. Its 1000 sectors are 512000 bytes, shown as 512.0KB.
  const std::string entries =
      "0 01h (ABh)  (   0;  1; 1)         63 ( 1023;254;63)       1000 512.0KB\n"
      "1 Yes NTFS   ( 784;  0; 1)      65536 (  288;  2; 3)     131072 67.11MB\n"
      "2  No Unused (   0;  0; 0)          0 (    0;  0; 0)          0 0\n"
      "3  No Unused (   0;  0; 0)          0 (    0;  0; 0)          0 0\n";
  const std::string header = "-Boot-System---Start CHS----Start LBA----Finish CHS-----Sectors---Size--\n";
  EXPECT_EQ(out.str(), "Partition Table (0;0;1;LBA=0)\n" + header + entries + "Sector Signature: aa55h\n" +
                           "\nChanged from:\n" + header + entries + "Sector Signature: 0000h\n");

  // With old equal to the shown sector, no changed-from block is written.
  std::ostringstream same;
  viewPartitionTable(same, view(table), 0, driver, view(table));
  EXPECT_EQ(same.str().find("Changed from"), std::string::npos);
}

TEST(Views, BootSectorOfTheFixtureFat32Volume) {
  const ScanDisk& disk = ScanDisk::get();
  std::ostringstream out;
  // The two FAT32 sizes come from ScanDisk's recorded numbers, because they depend on how the
  // image was made; every other line is fixed.
  viewBootSectorAt(out, disk.partStart(3), fixtureDriver(), false);
  EXPECT_EQ(out.str(),
            "FAT32 Boot Sector (1;102;38;LBA=22528)\n"
            "Jump Code: ebh 58h 90h\n"
            "OEM Name: 'mkfs.fat'\n"
            "Sector Size: 512\n"
            "Sectors Per Cluster: 1\n"
            "Reserved Sectors: 32\n"
            "Number of FATs: 2\n"
            "Root Entries Count: 0\n"
            "Total Sectors (16): 0\n"
            "Media Descriptor: f8h \n"
            "Sectors Per FAT: 0\n"
            "Sectors Per Track: 63\n"
            "Number of Heads: 255\n"
            "Hidden Sectors: 22528\n"
            "Total Sectors (32): " + std::to_string(disk.number("fat32.total")) + "\n"
            "Sectors Per FAT (FAT32): " + std::to_string(disk.number("fat32.fatsize")) + "\n"
            "Mirrored FATs (FAT32): 0\n"
            "Active Mirror (FAT32): 1\n"
            "FS Ver. (major) (FAT32): 0\n"
            "FS Ver. (minor) (FAT32): 0\n"
            "Root Cluster (FAT32): 2\n"
            "Info Sector (FAT32): 1\n"
            "Backup Sector (FAT32): 6\n"
            "Drive Number (FAT32): 80h \n"
            "Extended Signature (FAT32): 29h \n"
            "Serial Number (FAT32): 305419896\n"
            "Volume Label (FAT32): 'NO NAME    '\n"
            "File System Type (FAT32): 'FAT32   '\n"
            "Sector Signature: aa55h\n");
}

TEST(Views, BootSectorChangedFromAndVariantLines) {
  const ScanDisk& disk = ScanDisk::get();
  const Driver& driver = fixtureDriver();
  scantest::Sector fat16 = disk.sector(disk.partStart(2));
  scantest::Sector media = fat16;
  media[21] = 0xF0;
  scantest::Sector fat12 = disk.sector(disk.partStart(1));
  scantest::Sector ntfs = disk.sector(disk.partStart(5));
  scantest::Sector huge = ntfs;
  // The NTFS total-sectors field at offset 40 is 8 bytes wide. Setting it to 2^32 + 5 = 4294967301
  // checks that the view does not truncate it to 32 bits.
  const uint64_t total = (uint64_t{1} << 32) + 5;
  std::memcpy(huge.data() + 40, &total, 8);
  scantest::Sector garbage(512, 0x41);

  struct Case {
    const char* name;
    // Cases hold references to the local sectors, so the identical-old case can point old at the
    // very same object.
    const scantest::Sector& sector;
    const scantest::Sector* old;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"changed media descriptor", media, &fat16, {"\nMedia Descriptor: f0h  (Changed from f8h )\n"}, {}},
      {"identical old sector", fat16, &fat16, {"File System (FAT16): 'FAT16   '\n"}, {"Changed from"}},
      {"FAT12 has no variant lines", fat12, nullptr,
       {"FAT12 Boot Sector (0;0;1;LBA=0)\n", "Total Sectors (32): 0\nSector Signature: aa55h\n"},
       {"(FAT16)", "(FAT32)", "(NTFS)"}},
      {"NTFS total past 2^32", huge, &ntfs,
       {"Flags (NTFS): 800080h\n", "Total Sectors (NTFS): 4294967301 (Changed from 16383)\n",
        "File Record Size (NTFS): 246\n"},
       {"(FAT16)", "(FAT32)"}},
      {"neither FAT nor NTFS: heading only", garbage, nullptr, {"Boot Sector Backup (0;0;1;LBA=0)\n"}, {"Jump Code"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    // Only the case whose name contains "heading" asks for the heading-only form; the case name
    // selects the flag.
    viewBootSector(out, view(c.sector), 0, driver, std::string(c.name).find("heading") != std::string::npos,
                   c.old ? view(*c.old) : ConstArray());
    for (const std::string& part : c.present) EXPECT_NE(out.str().find(part), std::string::npos) << part << "\n" << out.str();
    for (const std::string& part : c.absent) EXPECT_EQ(out.str().find(part), std::string::npos) << part << "\n" << out.str();
    // The single-change count is checked only when old is a different sector. The identical-old
    // case shares one object and expects no "Changed from" at all.
    if (c.old && c.old != &c.sector) {
      EXPECT_EQ(count(out.str(), "Changed from"), 1u) << out.str();
    }
  }
  // Heading-only output for a sector that is neither FAT nor NTFS is a single line.
  std::ostringstream heading;
  viewBootSector(heading, view(garbage), 0, driver, true);
  EXPECT_EQ(lines(heading.str()).size(), 1u);
}

TEST(Views, FatSectorLinesPerVariant) {
  const ScanDisk& disk = ScanDisk::get();
  struct Case {
    int part;
    uint32_t reserved;
    size_t fullLines;
    size_t perLine;
    size_t lastLine;
    size_t width;
    FatType given;  // None: detected from the sector
  };
  // Line counts follow from 512 bytes per sector. FAT16: 256 two-byte entries = 21 lines of 12
  // plus 4, each 6 wide. FAT32: 128 entries = 18 of 7 plus 2, each 10 wide. FAT12 with type given:
  // 28 of 12 plus 4 = 340 entries.
  for (const Case& c : {Case{2, 4, 21, 12, 4, 6, FatType::None}, Case{3, 32, 18, 7, 2, 10, FatType::None},
                        Case{1, 1, 28, 12, 4, 6, FatType::FAT12}}) {
    SCOPED_TRACE(c.part);
    std::ostringstream out;
    viewFatSector(out, disk.partStart(c.part) + c.reserved, fixtureDriver(), c.given);
    std::vector<std::string> got = lines(out.str());
    // One heading line, the full lines, and one incomplete last line.
    ASSERT_EQ(got.size(), 1 + c.fullLines + 1) << out.str();
    EXPECT_NE(out.str().back(), '\n') << "the incomplete last line ends the view";
    for (size_t i = 1; i <= c.fullLines; ++i) EXPECT_EQ(got[i].size(), c.perLine * c.width) << "line " << i;
    EXPECT_EQ(got.back().size(), c.lastLine * c.width);
  }
  std::ostringstream notFat;
  // LBA 0 holds the MBR, so no FAT type is detected.
  viewFatSector(notFat, 0, fixtureDriver(), FatType::None);
  EXPECT_EQ(notFat.str(), "Not FAT\n");
  std::ostringstream unreadable;
  // LBA 2^30 lies far past the fixture image, so the read fails and the message names the LBA and
  // sector count.
  viewFatSector(unreadable, 1u << 30, fixtureDriver(), FatType::FAT16);
  EXPECT_EQ(unreadable.str(), "Cannot read LBA 1073741824 (1 sector)\n");
}

TEST(Views, DirectoryListingOfTheFixtureFat12Root) {
  const ScanDisk& disk = ScanDisk::get();
  // Root directory of the FAT12 volume: its start, plus 1 reserved sector, plus two FATs of the
  // recorded size.
  const uint32_t root = disk.partStart(1) + 1 + 2 * disk.number("fat12.fatsize");
  std::ostringstream out;
  viewDirectory(out, root, fixtureDriver());
  std::vector<std::string> got = lines(out.str());
  ASSERT_EQ(got.size(), 8u) << "heading, header and six entries; the zero entry mid-sector ends it\n" << out.str();
  EXPECT_EQ(got[0], "Root Directory (0;32;40;LBA=" + std::to_string(root) + ")");
  EXPECT_EQ(got[1], "--Name----Ext---Type-----Date-------Time------Size-------Cluster-----Attr-");
  // The long name's pieces are listed as stored, order 2 before order 1. Their attribute 0Fh shows
  // as RHSV.
  EXPECT_EQ(got[4], "ame.bin         LFN    Order:2     Last:1               0           RHSV--");
  EXPECT_EQ(got[5], "A long file n   LFN    Order:1     Last:0               0           RHSV--");
  // The date, time and cluster of the short entry depend on when the image was built, so only
  // their shape is matched.
  const std::regex shortLine(R"(^README\.TXT      File  \d\d:\d\d:\d{4}  \d\d:\d\d:\d\d  23          \d+ +-----A$)");
  EXPECT_TRUE(std::regex_match(got[7], shortLine)) << got[7];
  EXPECT_EQ(got[3].substr(0, 22), "SUBDIR          Dir   ");
}

TEST(Views, DirectoryListingStops) {
  auto reader = std::make_shared<MemoryReader>(48);
  Driver driver(reader, 512);
  // 40 full sectors of entries, then a subdirectory's first sector at 40.
  for (uint32_t s = 0; s < 40; ++s) {
    for (uint32_t i = 0; i < 16; ++i)
      putDirEntry(reader->sector(s) + 32 * i, "FILE    TXT", 0x20, 3 + s * 16 + i, 100);
  }
  // A first byte of E5h marks entry 5 of sector 3 as deleted.
  reader->sector(3)[32 * 5] = 0xE5;
  // Sector 40 begins with "." and "..", the look of a subdirectory's first sector.
  putDirEntry(reader->sector(40), ".          ", 0x10, 9, 0);
  putDirEntry(reader->sector(40) + 32, "..         ", 0x10, 0, 0);

  std::ostringstream root;
  viewDirectory(root, 0, driver);
  std::vector<std::string> got = lines(root.str());
  // Two header lines plus 16 sectors of 16 entries = 258 lines, although 40 sectors hold entries.
  EXPECT_EQ(got.size(), 2u + 16 * 16) << "only the first 16 sectors are listed";
  // The first entry of sector 0 has cluster 3 + 0 + 0 = 3.
  EXPECT_EQ(got[2], "FILE.TXT        File  07:04:2009  13:45:20  100         3           -----A");
  EXPECT_EQ(got[2 + 3 * 16 + 5].substr(0, 22), "#ILE.TXT       -File  ") << "a deleted entry";

  std::ostringstream next;
  // Starting at 39, one sector of 16 entries is listed, and then sector 40 stops the listing.
  viewDirectory(next, 39, driver);
  EXPECT_EQ(lines(next.str()).size(), 2u + 16) << "the sector of a new directory ends the listing\n" << next.str();
  std::ostringstream sub;
  // Started at its own first sector, a subdirectory is headed "Directory" rather than "Root
  // Directory".
  viewDirectory(sub, 40, driver);
  EXPECT_EQ(lines(sub.str())[0], "Directory (0;0;41;LBA=40)");
  std::ostringstream empty;
  // Sector 44 is all zero, so nothing is written.
  viewDirectory(empty, 44, driver);
  EXPECT_EQ(empty.str(), "") << "a first sector that is no directory writes nothing";
}

TEST(Views, NtfsVolumeSummary) {
  FsCandidate cand;
  // An MFT LBA above 2^32 is printed in full. The expected text has no trailing newline after the
  // last field.
  cand.mftLba = 5000000000ULL;
  cand.mftMirrLba = 102392;
  cand.ntfsClusterSectors = 8;
  cand.ntfsRecordSectors = 2;
  cand.bitmapSize = 256;
  std::ostringstream out;
  viewNtfsVolume(out, cand);
  EXPECT_EQ(out.str(),
            "NTFS Volume\n$MFT LBA: 5000000000\n$MFT Mirror LBA: 102392\nSectors Per Cluster: 8\n"
            "Sectors Per File Record: 2\n$Bitmap File Size: 256");
}
