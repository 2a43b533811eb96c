// The disk layout over hand-built collections: which tables are made, which
// slot every file system gets, and the exact bytes of the rebuilt tables.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "discovery/DiskLayout.h"
#include "ondisk/SectorLayout.h"
#include "storage/Driver.h"

namespace {

using Sector = std::array<uint8_t, 512>;

// A large Source that holds only the sectors a test wrote; the rest reads as zeros.
class SparseReader : public dt::Reader {
 public:
  // Only the size is set up front; sectors exist in the map only once a test writes them.
  explicit SparseReader(uint64_t sectors) { setSize(sectors * 512); }
  // std::map value-initialises a missing entry, so a new sector starts all zero and can be filled
  // in place.
  Sector& sector(uint64_t lba) { return sectors_[lba]; }
  bool read(uint64_t offset, void* buffer, uint64_t length) override {
    // Rejects unaligned offsets or lengths and reads past the end. offset ≤ size() is tested
    // first, so size() - offset cannot wrap.
    if (offset % 512 || length % 512 || offset > size() || length > size() - offset) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint64_t done = 0; done < length; done += 512) {
      // Each 512-byte chunk is looked up by its LBA; unwritten ones come back as zeros.
      auto it = sectors_.find((offset + done) / 512);
      if (it == sectors_.end())
        std::memset(out + done, 0, 512);
      else
        std::memcpy(out + done, it->second.data(), 512);
    }
    return true;
  }

 private:
  std::map<uint64_t, Sector> sectors_;
};

// Parses whitespace-separated hex tokens, stopping at the first one that is not hex. Each value is
// cut to a byte, so "80 01" gives {0x80, 0x01}.
std::vector<uint8_t> hexBytes(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::istringstream in(text);
  unsigned value = 0;
  while (in >> std::hex >> value) bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

// A table sector: four 16-byte entries (empty text: zeros) and the signature.
Sector tableSector(const std::vector<std::string>& entries) {
  Sector s{};
  for (size_t i = 0; i < entries.size(); ++i) {
    std::vector<uint8_t> bytes = hexBytes(entries[i]);
    std::memcpy(s.data() + 446 + 16 * i, bytes.data(), bytes.size());
  }
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// Minimum and maximum size are both the given size, and the candidate is marked selected like
// those the disk test selects.
FsCandidate fat32At(uint32_t lba, uint32_t sectors) {
  FsCandidate c;
  c.lba = lba;
  c.hasBoot = true;
  c.boot.kind = FsKind::FAT;
  c.boot.fat = {sectors, 8, 1024, 32, 0, 2, 32 + 2 * 1024, 32 + 2 * 1024};
  c.minSs = c.maxSs = sectors;
  c.selected = true;
  return c;
}

FsCandidate ntfsAt(uint32_t lba, uint32_t sectors) {
  FsCandidate c;
  c.lba = lba;
  c.hasBoot = true;
  c.boot.kind = FsKind::NTFS;
  // The stated NTFS total is one less than the volume, so a 500000-sector volume states 499999.
  c.boot.ntfs = {sectors - 1u, 8, 4, 8, 2};
  c.minSs = c.maxSs = sectors;
  c.selected = true;
  return c;
}

// Records the partition entry that claims the candidate: the table's LBA, the slot index and a
// size equal to the candidate's.
FsCandidate withPart(FsCandidate c, uint8_t id, uint32_t table, uint32_t slot) {
  c.hasPart = true;
  c.partSystemId = id;
  c.partSectors = c.maxSs;
  c.pTableLba = table;
  c.pTableEntry = slot;
  return c;
}

// Slots list the expected entries from slot 0 on; any missing ones are compared as empty.
struct TableWant {
  uint32_t lba;
  std::vector<LayoutSlot> slots;
  // The rebuilt sector's entries when a change is expected (it is then zero
  // filled apart from them), none when the Source's sector already agrees.
  std::optional<std::vector<std::string>> rebuilt;
};

struct LayoutCase {
  const char* name;
  uint64_t sourceSectors;
  std::map<uint32_t, Sector> source;
  std::vector<FsCandidate> candidates;
  bool usesPartitionTables;
  std::vector<TableWant> tables;
  // Checked against both pLba and ptLba of the file system's entry.
  std::map<uint32_t, uint32_t> pLbaOf;  // file system -> table that describes it
};

// In standard entry order: boot flag 80, start CHS, type 0B, end CHS, then start 63 and 999937
// sectors, the first case's slot.
const char* kFat32Entry = "80 01 01 00 0B 3F 01 3E 3F 00 00 00 01 42 0F 00";

Sector mbrWithBootCode(const std::vector<std::string>& entries) {
  Sector s = tableSector(entries);
  for (int i = 0; i < 440; ++i) s[i] = static_cast<uint8_t>(0xFA + i);
  std::memcpy(s.data() + 440, "\x12\x34\x56\x78", 4);  // disk signature
  return s;
}

std::vector<LayoutCase> layoutCases() {
  // The logical NTFS volume starts 63 sectors after its EBR at 2000000, the relative start the EBR
  // entry holds.
  const FsCandidate fat32 = withPart(fat32At(63, 999937), 0x0B, 0, 0);
  const FsCandidate logical = withPart(ntfsAt(2000063, 500000), 0x07, 2000000, 0);
  // The cases cover an MBR that already agrees, an entry with foreign end CHS, two volumes without
  // entries, and an EBR whose extended slot runs to the disk end (3000000 - 2000000). They also
  // cover no tables, and a volume at 32130000 = 2000 × 16065, a cylinder beyond what CHS can hold.
  return {
      {"intact FAT32 entry at 63: the Source's MBR already agrees", 3000000, {{0, mbrWithBootCode({kFat32Entry})}},
       {fat32}, true, {{0, {{0x0B, 63, 999937}}, std::nullopt}}, {{63, 0}}},
      {"same entry with the end CHS of another geometry: zero-filled MBR, boot flag dropped", 3000000,
       {{0, mbrWithBootCode({"80 01 01 00 0B 0F 3F FF 3F 00 00 00 01 42 0F 00"})}}, {fat32}, true,
       {{0, {{0x0B, 63, 999937}}, std::vector<std::string>{"00 01 01 00 0B 3F 01 3E 3F 00 00 00 01 42 0F 00"}}},
       {{63, 0}}},
      {"two volumes without entries take the first empty slots", 3000000, {}, {fat32At(63, 999937), ntfsAt(1000000, 500000)},
       true,
       {{0, {{0x0B, 63, 999937}, {0x07, 1000000, 500000}},
         std::vector<std::string>{"00 01 01 00 0B 3F 01 3E 3F 00 00 00 01 42 0F 00",
                                  "00 3F 02 3E 07 5E 21 5D 40 42 0F 00 20 A1 07 00"}}},
       {{63, 0}, {1000000, 0}}},
      {"logical drive behind an EBR: extended slot to the end, start relative to the EBR", 3000000,
       {{2000000, tableSector({"00 7F 03 7C 07 9E 22 9B 3F 00 00 00 20 A1 07 00"})}}, {logical}, true,
       {{0, {{0x0F, 2000000, 1000000}}, std::vector<std::string>{"00 7E 03 7C 0F BD 03 BA 80 84 1E 00 40 42 0F 00"}},
        {2000000, {{0x07, 2000063, 500000}}, std::nullopt}},
       {{2000063, 2000000}}},
      {"no partition tables: no table entries, no table sector", 3000000, {}, {fat32At(63, 999937), ntfsAt(1000000, 500000)},
       false, {}, {}},
      {"cylinder 2000 is written as 1023", 40000000, {}, {fat32At(32130000, 16065)}, true,
       {{0, {{0x0B, 32130000, 16065}}, std::vector<std::string>{"00 00 C1 FF 0B FE FF FF D0 43 EA 01 C1 3E 00 00"}}},
       {{32130000, 0}}},
      {"cylinder 2000 keeps an old entry that holds its low 10 bits", 40000000,
       {{0, tableSector({"00 00 C1 D0 0B FE FF D0 D0 43 EA 01 C1 3E 00 00"})}}, {fat32At(32130000, 16065)}, true,
       {{0, {{0x0B, 32130000, 16065}}, std::nullopt}}, {{32130000, 0}}},
  };
}

// The driver is kept here so the reader outlives the layout and changes built from it.
struct Applied {
  std::shared_ptr<Driver> driver;
  DiskLayout layout;
  std::vector<LayoutChange> changes;
  std::string report;
};

// Builds a sparse Source of the case's size, adds the candidates, lays them out up to the last LBA
// and applies the layout, appending this run's changes after earlier.
Applied runCase(const LayoutCase& c, std::vector<LayoutChange> earlier = {}) {
  auto reader = std::make_shared<SparseReader>(c.sourceSectors);
  for (const auto& [lba, sector] : c.source) reader->sector(lba) = sector;
  Applied a;
  a.driver = std::make_shared<Driver>(reader, 512);
  // The driver's facts must agree with the flag given to buildLayout and applyLayout.
  if (!c.usesPartitionTables) a.driver->facts().usesPartitionTables = false;
  FsCollection collection;
  for (const FsCandidate& cand : c.candidates) collection.add(cand);
  buildLayout(a.layout, collection, c.sourceSectors - 1, c.usesPartitionTables);
  a.changes = std::move(earlier);
  std::ostringstream report;
  applyLayout(a.layout, *a.driver, a.changes, report, c.usesPartitionTables);
  a.report = report.str();
  return a;
}

// Uppercase, space-separated hex in the case strings' own form, so a failing entry prints
// comparably.
std::string hexText(const uint8_t* bytes, size_t n) {
  std::string text;
  static const char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < n; ++i) text += std::string(i ? " " : "") + kDigits[bytes[i] >> 4] + kDigits[bytes[i] & 0xF];
  return text;
}

}  // namespace

TEST(DiskLayout, TablesSlotsAndRebuiltTableBytes) {
  for (const LayoutCase& c : layoutCases()) {
    SCOPED_TRACE(c.name);
    Applied a = runCase(c);

    size_t tables = 0;
    // Every item must be valid; isTable counts toward the table total.
    for (const auto& [lba, entry] : a.layout.items()) {
      EXPECT_TRUE(entry.dlValid);
      tables += entry.isTable;
    }
    EXPECT_EQ(tables, c.tables.size());
    EXPECT_EQ(a.layout.fileSystems().size(), c.candidates.size());

    for (const TableWant& want : c.tables) {
      const LayoutEntry* table = a.layout.find(want.lba);
      ASSERT_NE(table, nullptr) << "table at " << want.lba;
      ASSERT_TRUE(table->isTable);
      std::array<LayoutSlot, 4> slots{};
      std::copy(want.slots.begin(), want.slots.end(), slots.begin());
      EXPECT_EQ(table->tableSlots, slots) << "table at " << want.lba;

      const LayoutChange* change = nullptr;
      // Takes the first change at the table's LBA.
      for (const LayoutChange& ch : a.changes)
        if (ch.lba == want.lba && !change) change = &ch;
      if (!want.rebuilt) {
        EXPECT_EQ(change, nullptr) << "table at " << want.lba << " needed no change";
        continue;
      }
      ASSERT_NE(change, nullptr) << "table at " << want.lba;
      EXPECT_EQ(change->description, "Partition Table (LBA:" + std::to_string(want.lba) + ")");
      Sector expected = tableSector(*want.rebuilt);
      // Entry-by-entry comparison first gives a readable diff; the whole-sector check then covers
      // bytes outside the entries.
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(hexText(change->newSector.data() + 446 + 16 * i, 16), hexText(expected.data() + 446 + 16 * i, 16))
            << "entry " << i;
      EXPECT_EQ(change->newSector, expected) << "boot code and disk signature are cleared";
      Sector old{};
      // The expected old sector is the case's Source sector, or zeros where the case wrote none.
      if (auto it = c.source.find(want.lba); it != c.source.end()) old = it->second;
      EXPECT_EQ(change->oldSector, old);
    }
    if (!c.usesPartitionTables) {
      for (const LayoutChange& ch : a.changes) EXPECT_EQ(ch.description.find("Partition Table"), std::string::npos);
    }

    for (const auto& [fs, table] : c.pLbaOf) {
      const LayoutEntry* entry = a.layout.find(fs);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->pLba, table) << "file system at " << fs;
      EXPECT_EQ(entry->ptLba, table);
      bool tableChanged = false;
      // The status is Replaced only when the describing table itself was rebuilt.
      for (const TableWant& want : c.tables) tableChanged |= want.lba == table && want.rebuilt.has_value();
      EXPECT_EQ(entry->ptStatus, tableChanged ? ComponentStatus::Replaced : ComponentStatus::Kept);
    }
  }
}

// Worked sequence: 0x07 lands in its preferred slot 2. 0x0B finds 2 taken and goes to slot 0, 0x0C
// asks for 7 and goes to slot 1, and 0x06 gets 3. The fifth call fails and changes nothing.
TEST(DiskLayout, AddSlotPrefersTheGivenSlotThenTheFirstEmptyOne) {
  LayoutEntry table;
  table.isTable = true;
  EXPECT_FALSE(addSlot(table, 0, 100, 10, 2)) << "system id 0 is never a slot";
  EXPECT_TRUE(addSlot(table, 0x07, 100, 10, 2));
  EXPECT_TRUE(addSlot(table, 0x0B, 200, 20, 2)) << "an occupied preferred slot falls back";
  EXPECT_TRUE(addSlot(table, 0x0C, 300, 30, 7)) << "a preferred slot outside 0-3 falls back";
  EXPECT_TRUE(addSlot(table, 0x06, 400, 40, 3));
  std::array<LayoutSlot, 4> want = {LayoutSlot{0x0B, 200, 20}, {0x0C, 300, 30}, {0x07, 100, 10}, {0x06, 400, 40}};
  EXPECT_EQ(table.tableSlots, want);
  EXPECT_FALSE(addSlot(table, 0x07, 500, 50, 0)) << "a full table";
  EXPECT_EQ(table.tableSlots, want);
}

TEST(DiskLayout, ExtendedSlotOfASourcePast2TiBIsCappedNotWrapped) {
  // 2^32 + 2^31 sectors: the extended area runs past what an entry can say.
  const uint64_t sectors = (uint64_t{1} << 32) + (uint64_t{1} << 31);
  FsCollection collection;
  collection.add(withPart(ntfsAt(2000063, 500000), 0x07, 2000000, 0));
  DiskLayout layout;
  buildLayout(layout, collection, sectors - 1, true);
  ASSERT_NE(layout.find(0), nullptr);
  EXPECT_EQ(layout.find(0)->tableSlots[0], (LayoutSlot{0x0F, 2000000, 0xFFFFFFFFu}));
}

TEST(DiskLayout, StatusesAndReportUseOnlyThisRunsChanges) {
  // An earlier layout rebuilt the MBR; this one finds it intact.
  LayoutCase intact = layoutCases()[0];
  LayoutChange earlier;
  earlier.lba = 0;
  earlier.newSector = tableSector({"00 01 01 00 07 3F 01 3E 3F 00 00 00 01 42 0F 00"});
  earlier.description = "Partition Table (LBA:0)";
  // The earlier change has type 07 for LBA 0, while the Source MBR matches the candidate.
  Applied a = runCase(intact, {earlier});
  const LayoutEntry* fs = a.layout.find(63);
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(fs->ptStatus, ComponentStatus::Kept);
  // Everything before the first "Boot Sector" heading belongs to the partition table section.
  const std::string tablePart = a.report.substr(0, a.report.find("Boot Sector"));
  EXPECT_EQ(tablePart.find("Changed from"), std::string::npos) << "the table needs no change:\n" << a.report;
  EXPECT_NE(a.report.find("Partition Table (0;0;1;LBA=0)\n"), std::string::npos) << a.report;
  // "Yes FAT 32" is the Source's boot flag and type 0x0B, not the earlier change's 07.
  EXPECT_NE(a.report.find("Yes FAT 32"), std::string::npos) << "the table is shown as the Source holds it\n"
                                                              << a.report;
}

TEST(DiskLayout, ReportFramesEachFileSystem) {
  // Case 2 has no Source sectors, so both boot sectors are rebuilt from nothing.
  Applied a = runCase(layoutCases()[2]);
  // The FAT32 volume's boot sector is rebuilt from nothing; so is the NTFS one.
  const LayoutEntry* fat32 = a.layout.find(63);
  const LayoutEntry* ntfs = a.layout.find(1000000);
  ASSERT_TRUE(fat32 && ntfs);
  EXPECT_EQ(fat32->bootStatus, ComponentStatus::Replaced);
  EXPECT_EQ(fat32->bootLba, 63u);
  // The FAT32 backup sits 6 sectors after the boot sector, 63 + 6.
  EXPECT_EQ(fat32->backupLba, 69u);
  EXPECT_EQ(ntfs->bootStatus, ComponentStatus::Replaced);
  // The NTFS backup is the volume's last sector, 1499999.
  EXPECT_EQ(ntfs->backupLba, 1000000u + 500000 - 1);
  // Each file system's section starts after a 72-dash rule and a blank line; FAT32 comes before
  // NTFS.
  const std::string rule = std::string(72, '-') + "\n\n";
  size_t first = a.report.find(rule + "FAT32 File System:\n\nPartition Table ");
  size_t second = a.report.find(rule + "NTFS File System:\n\nPartition Table ");
  ASSERT_NE(first, std::string::npos) << a.report;
  ASSERT_NE(second, std::string::npos) << a.report;
  EXPECT_LT(first, second);
  std::string fatPart = a.report.substr(first, second - first);
  for (const char* part : {"Changed from:\n", "FAT32 Boot Sector (0;1;1;LBA=63)\n",
                           "FAT32 Boot Sector Backup (0;1;7;LBA=69)\n", "Sector Signature: aa55h (Changed from 0h)\n"})
    EXPECT_NE(fatPart.find(part), std::string::npos) << part << "\nin:\n" << fatPart;
}
