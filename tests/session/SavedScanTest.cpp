// Saved scans: the exact serialisation, the escaped number forms, the
// different-drive question and every way a load can fail.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/ConfigFile.h"
#include "main/InterfaceCallback.h"
#include "scan/SavedScanFormat.h"
#include "session/SavedScan.h"
#include "storage/ReaderFile.h"
#include "support/TestUtil.h"

namespace {

// Records every message and answers questions with Yes or No.
class RecordingInterface : public FrTreeInterface {
 public:
  // yes_ matters only for questions; with the default false every question comes back as not Yes.
  explicit RecordingInterface(bool yes = false) : yes_(yes) {}
  // Records each call, including whether a check-box text was offered, and returns 0 for Yes only
  // when the call is a question and yes_ is set; plain messages and declined questions return
  // kMessageNotYes.
  int message(bool question, const std::string& text, bool defaultNo, const char* checkText) override {
    messages.push_back({question, text, defaultNo, checkText != nullptr});
    return question && yes_ ? 0 : kMessageNotYes;
  }
  // Each call gets a new ProgressBoxIC; the title is ignored.
  std::shared_ptr<ProgressBoxIC> createProgress(const std::string&) override {
    return std::make_shared<ProgressBoxIC>();
  }
  struct Message {
    bool question;
    std::string text;
    bool defaultNo;
    bool hasCheck;
  };
  std::vector<Message> messages;

 private:
  bool yes_;
};

// Renders bytes as lowercase two-digit pairs separated by spaces, e.g. "\x01\xAB" gives "01 ab",
// so a failed comparison shows which byte differs.
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

FoundFile foundFile(uint64_t offset, uint64_t size, const std::string& type) {
  FoundFile f;
  f.offset = offset;
  f.size = size;
  f.setType(type);
  return f;
}

// A state with something in every container, including the values whose
// forms are unusual: a boot sector of an unknown kind, an unknown FAT
// variant, a found file beyond 4 GiB.
void fillEverything(Analyzer& a) {
  // The end 0x1FFFFFFFF does not fit in 32 bits, so it needs the long escaped form; the
  // description is what a load compares against the target's own description.
  a.extent() = ScanExtent{"type=image|id=/data/disk.img", 63, 0x1FFFFFFFFull};
  ScanResults& r = a.results();
  PartitionTableRecord table;
  table.lba = 0;
  table.slots[0] = {0x0C, 63, 1000000};
  table.slots[1] = {0x05, 2000000, 50000};
  r.partitionTables[0] = table;
  BootSectorHit fat{63, {}};
  fat.params.kind = FsKind::FAT;
  fat.params.fat = {1000000, 8, 977, 32, 0, 2, 1986, 1986};
  r.bootSectors[63] = fat;
  BootSectorHit ntfs{3000000, {}};
  ntfs.params.kind = FsKind::NTFS;
  ntfs.params.ntfs = {0x123456789ull, 8, 786432, 2, 2};
  r.bootSectors[3000000] = ntfs;
  BootSectorHit odd{4000000, {}};
  odd.params.kind = static_cast<FsKind>(7);
  r.bootSectors[4000000] = odd;
  r.fatStarts[95] = {95, FatType::FAT32};
  r.fatStarts[1072] = {1072, static_cast<FatType>(9)};
  r.directoryRuns[2049] = {2049, 3, true, false, 5, 0, 77};
  r.ntfsSystemRecords[3000032] = {3000032, NtfsSystemRecord::MFT, 4, 0x40000};
  r.ntfsSystemRecords[3000034] = {3000034, NtfsSystemRecord::Bitmap, NtfsSystemRecord::kNone, NtfsSystemRecord::kNone};
  r.ntfsRecordRuns[3000032] = {3000032, 2, 64};
  // The second range starts at 4000000000, near the top of 32 bits but still inside them.
  r.unreadable.setKnown({{100, 5}, {4000000000u, 7}});
  // The second file's size 5 << 30 is 5 GiB, beyond 32 bits, so it takes the long escaped form.
  a.foundFiles() = {foundFile(512 * 5000, 123456, "jpeg"), foundFile(512 * 9000, 5ull << 30, "avi")};
  a.foundFiles()[1].setName(std::string(300, 'n'));  // cut to 255 bytes by the property list
}

// Compares every container of the two analyzers; boot sector parameters are compared only for FAT
// and NTFS hits, so for the kind 7 hit only lba and kind must match.
void expectSameState(const Analyzer& a, const Analyzer& b) {
  EXPECT_EQ(a.extent().description, b.extent().description);
  EXPECT_EQ(a.extent().startLba, b.extent().startLba);
  EXPECT_EQ(a.extent().endLba, b.extent().endLba);
  const ScanResults& x = a.results();
  const ScanResults& y = b.results();
  EXPECT_EQ(x.partitionTables, y.partitionTables);
  // ASSERT stops the test on a size mismatch, before the loop looks up keys in the other map.
  ASSERT_EQ(x.bootSectors.size(), y.bootSectors.size());
  for (const auto& [lba, hit] : x.bootSectors) {
    ASSERT_TRUE(y.bootSectors.count(lba)) << lba;
    const BootSectorHit& other = y.bootSectors.at(lba);
    EXPECT_EQ(other.lba, hit.lba);
    EXPECT_EQ(other.params.kind, hit.params.kind);
    if (hit.params.kind == FsKind::FAT || hit.params.kind == FsKind::NTFS) {
      EXPECT_TRUE(sameBootParams(other.params, hit.params)) << lba;
    }
  }
  EXPECT_EQ(x.fatStarts, y.fatStarts);
  EXPECT_EQ(x.directoryRuns, y.directoryRuns);
  EXPECT_EQ(x.ntfsSystemRecords, y.ntfsSystemRecords);
  EXPECT_EQ(x.ntfsRecordRuns, y.ntfsRecordRuns);
  EXPECT_EQ(x.unreadable.known(), y.unreadable.known());
  ASSERT_EQ(a.foundFiles().size(), b.foundFiles().size());
  for (size_t i = 0; i < a.foundFiles().size(); ++i) {
    EXPECT_EQ(a.foundFiles()[i].offset, b.foundFiles()[i].offset);
    EXPECT_EQ(a.foundFiles()[i].size, b.foundFiles()[i].size);
    EXPECT_EQ(a.foundFiles()[i].attributes.bytes(), b.foundFiles()[i].attributes.bytes());
  }
}

// Only extent, results and found files go into the bytes; the saved flag and the driver are not
// passed.
std::string serialize(const Analyzer& a) { return serializeScan(a.extent(), a.results(), a.foundFiles()); }

Unserializer over(const std::string& bytes) {
  return Unserializer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

// Version 4 as a two-byte esc16, then description length (2), start and end (4 each), six
// container counts (4 each), the unreadable byte count (4) and the found-file count (4):
// 2+2+4+4+24+4+4 = 44.
TEST(SavedScan, EmptyScanIsFortyFourBytes) {
  Analyzer empty;
  std::string bytes = serialize(empty);
  EXPECT_EQ(bytes, std::string("\x04\x00", 2) + std::string(42, '\0'));
}

// Each form writes the value in 1, 2 or 4 bytes while it is below that width's all-ones marker;
// the marker value and anything larger become the marker followed by the value in eight
// little-endian bytes, e.g. 5 << 30 gives FF FF FF FF then 00 00 00 40 01 00 00 00.
TEST(SavedScan, EscapedFormsTakeTheLongFormOnlyWhenNeeded) {
  struct Case {
    int form;  // 8, 16 or 32
    uint64_t value;
    std::string bytes;
  };
  const std::string ff8 = std::string(8, '\xFF');
  const Case cases[] = {
      {8, 254, "\xFE"},
      {8, 255, std::string("\xFF\xFF\x00\x00\x00\x00\x00\x00\x00", 9)},
      {16, 65534, "\xFE\xFF"},
      {16, 65535, std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\x00\x00", 10)},
      {32, 0xFFFFFFFE, "\xFE\xFF\xFF\xFF"},
      {32, 0xFFFFFFFF, std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\x00\x00", 12)},
      {32, 5ull << 30, std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\x40\x01\x00\x00\x00", 12)},
      {32, ~0ull, std::string("\xFF\xFF\xFF\xFF", 4) + ff8},
  };
  for (const Case& c : cases) {
    Serializer out;
    if (c.form == 8) out.esc8(c.value);
    if (c.form == 16) out.esc16(c.value);
    if (c.form == 32) out.esc32(c.value);
    // Comparing hex strings prints readable bytes on a mismatch; the read back must then return
    // the value and consume exactly what was written.
    EXPECT_EQ(hex(out.bytes()), hex(c.bytes)) << c.form << " " << c.value;
    Unserializer in = over(out.bytes());
    uint64_t back = c.form == 8 ? in.esc8() : c.form == 16 ? in.esc16() : in.esc32();
    EXPECT_EQ(back, c.value);
    EXPECT_EQ(in.remaining(), 0u);
  }
  // The long form is read for small values too.
  std::string longSmall = std::string("\xFF\xFF\x07\x00\x00\x00\x00\x00\x00\x00", 10);
  Unserializer in = over(longSmall);
  EXPECT_EQ(in.esc16(), 7u);
}

TEST(SavedScan, LengthFieldsAtTheEscapeBoundaries) {
  // 65534 is the largest description length the two-byte esc16 form holds; 65535 needs the marker
  // plus eight bytes, so the length field grows from 2 to 10 bytes.
  for (size_t length : {size_t{65534}, size_t{65535}}) {
    Analyzer a;
    a.extent() = ScanExtent{std::string(length, 'd'), 0, 0xFFFFFFFE};
    std::string bytes = serialize(a);
    bool escaped = length == 65535;
    std::string expectedLength = escaped ? std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\x00\x00", 10) : "\xFE\xFF";
    EXPECT_EQ(hex(bytes.substr(2, expectedLength.size())), hex(expectedLength));
    // Start 0, end 0xFFFFFFFE in four bytes each, then the text.
    EXPECT_EQ(hex(bytes.substr(2 + expectedLength.size(), 8)), "00 00 00 00 fe ff ff ff");
    // Total = version (2) + length field + start and end (8) + text + the 32 bytes of an empty
    // body: six container counts, the unreadable byte count and the found-file count.
    EXPECT_EQ(bytes.size(), 2 + expectedLength.size() + 8 + length + 32);
    Unserializer in = over(bytes);
    uint64_t version = 0;
    ScanExtent extent;
    ASSERT_TRUE(readScanHeader(in, version, extent));
    EXPECT_EQ(extent.description, a.extent().description);
    EXPECT_EQ(extent.endLba, 0xFFFFFFFEu);
  }
  // The same boundary for the attribute length, an esc8: 254 fits in one byte, 255 takes nine.
  for (size_t length : {size_t{254}, size_t{255}}) {
    Analyzer a;
    FoundFile f;
    f.offset = 0;
    f.size = 10;
    f.attributes.assign(std::string(length, 'a'));
    a.foundFiles().push_back(f);
    std::string bytes = serialize(a);
    // The record ends the file: offset (8), size (4), the length field, the bytes.
    size_t field = length == 255 ? 9 : 1;
    ASSERT_EQ(bytes.size(), 44 + 8 + 4 + field + length);
    // Offset 56 is the length field: the empty scan's 44 bytes (its trailing found-file count now
    // 1), then the 8-byte offset and the 4-byte size; 255 shows there as the 0xFF marker.
    EXPECT_EQ(static_cast<uint8_t>(bytes[44 + 12]), length == 255 ? 0xFF : 254);
    Unserializer in = over(bytes);
    uint64_t version = 0;
    ScanExtent extent;
    ScanResults results;
    std::vector<FoundFile> found;
    ASSERT_TRUE(readScanHeader(in, version, extent));
    readScanBody(in, version, results, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].attributes.bytes(), f.attributes.bytes());
  }
}

// A little-endian u32 takes four of the five bytes, so a u16 with one byte left must throw.
TEST(SavedScan, UnserializerRefusesReadsPastTheEndAndPast32Bits) {
  const std::string bytes("\x01\x02\x03\x04\x05", 5);
  Unserializer in = over(bytes);
  EXPECT_EQ(in.u32(), 0x04030201u);
  EXPECT_THROW(in.u16(), std::runtime_error);
  EXPECT_EQ(in.position(), 4u);  // a refused read does not advance
  EXPECT_EQ(in.u8(), 5u);
  EXPECT_THROW(in.u8(), std::runtime_error);
  // Once the end is reached, require throws a runtime_error whose what() is "Unserializer".
  try {
    in.require(1);
    FAIL() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unserializer");
  }
  Unserializer one = over(bytes);
  one.u8();
  EXPECT_THROW(one.require(0xFFFFFFFFull), std::runtime_error);  // position + n overflows 32 bits
  // A raw read of 2^40 bytes is refused instead of being attempted.
  EXPECT_THROW(one.raw(1ull << 40), std::runtime_error);
}

// The reader's rules beyond what a save produces: a repeated key keeps the
// first element, a range tail shorter than a range and trailing bytes are ignored.
TEST(SavedScan, ReaderKeepsFirstOfRepeatedKeysAndIgnoresTails) {
  // A hand-written body in the saved layout: version 4, empty description, start and end 0, then
  // the six containers.
  Serializer out;
  out.esc16(4);
  out.esc16(0);
  out.esc32(0);
  out.esc32(0);
  // Only container 3, the FAT starts, gets entries: count 2, both with key 5 (u32) and type bytes
  // 1 then 2; every other container gets count 0.
  for (int container = 1; container <= 6; ++container) {
    if (container != 3) {
      out.u32(0);
      continue;
    }
    out.u32(2);
    out.u32(5);
    out.u8(1);
    out.u32(5);
    out.u8(2);
  }
  // The unreadable list is prefixed by its byte count: 12 = one 8-byte range (start 40, count 2)
  // plus 4 bytes too short for a second range.
  out.u32(12);  // one range and four stray bytes
  out.u32(40);
  out.u32(2);
  out.u32(0xDEADBEEF);
  // Zero found files, then bytes that no field claims.
  out.esc32(0);
  out.raw("trailing bytes");
  Unserializer in = over(out.bytes());
  uint64_t version = 0;
  ScanExtent extent;
  ScanResults results;
  std::vector<FoundFile> found;
  ASSERT_TRUE(readScanHeader(in, version, extent));
  readScanBody(in, version, results, found);
  // Key 5 holds the first entry, whose type byte reads as FAT12; the short range tail and the
  // trailing text leave no trace.
  ASSERT_EQ(results.fatStarts.size(), 1u);
  EXPECT_EQ(results.fatStarts.at(5).type, FatType::FAT12);
  EXPECT_EQ(results.unreadable.known(), (std::vector<UnreadableRange>{{40, 2}}));
}

// Save marks the source saved; the target starts unsaved but with the same description, so the
// load asks nothing and marks it saved.
TEST(SavedScan, EveryContainerSurvivesSaveAndLoad) {
  testutil::TempDir dir;
  Analyzer source;
  fillEverything(source);
  // Cleared first so the check below shows that saveScan itself set the flag.
  source.setSaved(false);
  RecordingInterface ui;
  ASSERT_TRUE(saveScan(dir.file("Scan.bin"), source, &ui));
  EXPECT_TRUE(source.saved());

  Analyzer target;
  target.extent().description = source.extent().description;
  target.setSaved(false);
  ASSERT_TRUE(loadScan(dir.file("Scan.bin"), target, &ui));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(target.saved());
  expectSameState(source, target);
  EXPECT_EQ(target.foundFiles()[1].size, 5ull << 30);
  EXPECT_EQ(target.results().bootSectors.at(4000000).params.kind, static_cast<FsKind>(7));
}

namespace {

// One failed load: the file's content, log lines that must appear, whether the error message is
// shown, and the text that follows the directory path in it.
struct LoadFailure {
  const char* name;
  std::string file;  // what is on disk; empty: no file
  std::vector<std::string> logLines;
  bool message;  // "Cannot Load Scan" shown
  std::string detail = std::string();  // the line below it, naming the file and the cause
};

// Wraps raw serialised bytes in the packed format that loadScan reads; a packing failure fails the
// current test.
std::string packed(const std::string& bytes) {
  std::string image;
  EXPECT_TRUE(packBytes(bytes, image));
  return image;
}

// Overwrites the low byte of the esc16 version; 3 and 6 are below the marker, so the result is an
// otherwise intact empty scan with that version.
std::string withVersion(uint16_t version) {
  Analyzer a;
  std::string bytes = serialize(a);
  bytes[0] = static_cast<char>(version);
  return bytes;
}

}  // namespace

// Whatever goes wrong, the scan that was there stays as it was.
TEST(SavedScan, FailedLoadsLeaveTheStateAsItWas) {
  Analyzer other;
  fillEverything(other);
  other.extent().description = "mine";
  // full ends with the second found file, whose name is 255 bytes long.
  const std::string full = serialize(other);
  // Cut inside the second found file's attribute bytes.
  const std::string cutInFoundFiles = full.substr(0, full.size() - 100);
  // Version 4, then a description length of 2^40 in the long escaped form and start and end 0; no
  // text follows.
  Serializer header;
  header.esc16(4);
  header.esc16(0xFFFF);
  header.u64(1ull << 40);  // a description length far beyond the file
  header.esc32(0);
  header.esc32(0);

  Analyzer emptyAnalyzer;
  emptyAnalyzer.extent().description = "mine";
  // Dropping the last four bytes removes the empty scan's found-file count; an escaped count of
  // 2^40 replaces it, with no records after it.
  std::string countOnly = serialize(emptyAnalyzer);
  countOnly.resize(countOnly.size() - 4);
  Serializer count;
  count.raw(countOnly);
  count.esc32(1ull << 40);  // a found-file count far beyond the file

  // The missing and unpacked files name the path and the cause under "Cannot Load Scan"; the other
  // cases log the failing step and show the title alone.
  const LoadFailure cases[] = {
      {"missing file", "", {"DriveDescrFile(256)\n"}, true, "/Scan.bin: No such file or directory."},
      {"not a packed file", "this is not a packed file", {"DriveDescrFile(256)\n"}, true, "/Scan.bin is no saved scan."},
      {"version 3", packed(withVersion(3)), {"DriveDescrFile(190): 3\n", "DriveDescrFile(261)\n"}, true},
      {"version 6", packed(withVersion(6)), {"DriveDescrFile(190): 6\n", "DriveDescrFile(261)\n"}, true},
      {"empty serialisation", packed(""), {"DriveDescrFile(241)\n", "DriveDescrFile(261)\n"}, true},
      {"cut in the found files", packed(cutInFoundFiles), {"DriveDescrFile(241)\n", "DriveDescrFile(261)\n"}, true},
      {"description past the end", packed(header.bytes()), {"DriveDescrFile(241)\n", "DriveDescrFile(261)\n"}, true},
      {"found-file count past the end", packed(count.bytes()), {"DriveDescrFile(241)\n", "DriveDescrFile(261)\n"}, true},
  };
  for (const LoadFailure& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    // For "missing file" nothing is written, so the load finds no file at all.
    if (!c.file.empty()) testutil::writeText(dir.file("Scan.bin"), c.file);
    Analyzer target;
    fillEverything(target);
    target.extent().description = "mine";
    target.setSaved(false);
    // before is built exactly like target and serves as the reference after the failed load.
    Analyzer before;
    fillEverything(before);
    before.extent().description = "mine";
    // The interface answers Yes, so no case can fail through a declined question; the single
    // expected message must be the error, not the different-drive question.
    RecordingInterface ui(true);
    // Cleared so only this case's log lines are searched.
    testutil::clearLog();
    EXPECT_FALSE(loadScan(dir.file("Scan.bin"), target, &ui));
    for (const std::string& line : c.logLines) EXPECT_NE(testutil::logText().find(line), std::string::npos) << line;
    ASSERT_EQ(ui.messages.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_FALSE(ui.messages[0].question);
      EXPECT_EQ(ui.messages[0].text,
                "Cannot Load Scan" + (c.detail.empty() ? std::string() : "\n" + dir.path() + c.detail));
    }
    // The saved flag stays false and every container still matches before: a failed load changes
    // nothing.
    EXPECT_FALSE(target.saved());
    expectSameState(before, target);
  }
}

TEST(SavedScan, AnotherDrivesScanIsLoadedOnlyWhenTheUserSaysYes) {
  testutil::TempDir dir;
  Analyzer source;
  fillEverything(source);
  // Saved without an interface; the file carries the source's description.
  ASSERT_TRUE(saveScan(dir.file("Scan.bin"), source, nullptr));

  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    Analyzer target;
    // One byte differs from the stored description.
    std::string mine = source.extent().description;
    mine.back() = 'X';
    target.extent().description = mine;
    // A marker entry that stays only if the load is refused.
    target.results().fatStarts[7] = {7, FatType::FAT16};
    RecordingInterface ui(yes);
    testutil::clearLog();
    // loadScan's result follows the answer: No keeps the target, Yes loads.
    EXPECT_EQ(loadScan(dir.file("Scan.bin"), target, &ui), yes);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].question);
    // The question defaults to No and offers no check box.
    EXPECT_TRUE(ui.messages[0].defaultNo);
    EXPECT_FALSE(ui.messages[0].hasCheck);
    EXPECT_EQ(ui.messages[0].text, "This saved scan is from a different drive.\n(" + source.extent().description +
                                       ")\nDo you want to Load the Scan anyway?");
    if (yes) {
      // The loaded scan keeps its own drive's description.
      expectSameState(source, target);
    } else {
      EXPECT_EQ(target.extent().description, mine);
      EXPECT_EQ(target.results().fatStarts.size(), 1u);
      // A refusal logs this one line and nothing else.
      EXPECT_EQ(testutil::logText(), "DriveDescrFile(261)\n");
    }
  }
}

// Saving into a missing folder fails; the message gives the path and the system's reason, and the
// saved flag stays false.
TEST(SavedScan, SaveFailureIsShownAndKeepsTheSavedFlag) {
  testutil::TempDir dir;
  Analyzer a;
  fillEverything(a);
  a.setSaved(false);
  RecordingInterface ui;
  EXPECT_FALSE(saveScan(dir.file("no/such/folder/Scan.bin"), a, &ui));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_FALSE(ui.messages[0].question);
  EXPECT_EQ(ui.messages[0].text,
            "Cannot Save Scan\n" + dir.file("no/such/folder/Scan.bin") + ": No such file or directory.");
  EXPECT_FALSE(a.saved());
}

// A Deep Scan of a real volume, with files the content scanner recognises,
// comes back identical from its saved file.
TEST(SavedScan, DeepScanOfARealImageSurvivesSaveAndLoad) {
  // Builds an 8 MiB FAT16 image with a JPEG in a subfolder and a PNG in the root, so a scan meets
  // boot sectors, directory runs and at least two files recognised by content.
  testutil::TempDir dir;
  const std::string image = dir.file("fat.img");
  const std::string script =
      "set -e; export PATH=$PATH:/usr/sbin:/sbin MTOOLS_SKIP_CHECK=1; cd '" + dir.path() +
      "'; truncate -s 8M fat.img; mkfs.vfat -F 16 -s 1 fat.img >/dev/null; mmd -i fat.img ::/PICS; "
      "/usr/bin/convert -size 64x48 -seed 1 plasma: a.jpg; /usr/bin/convert -size 40x30 -seed 2 plasma: b.png; "
      "mcopy -i fat.img a.jpg ::/PICS/A.JPG; mcopy -i fat.img b.png ::/B.PNG";
  ASSERT_EQ(testutil::run(script), 0) << "mkfs.vfat, mtools and ImageMagick are needed";

  auto file = std::make_shared<dt::ReaderFile>();
  ASSERT_TRUE(file->open(image));
  auto driver = std::make_shared<Driver>(file, 512);
  driver->facts().savedLabel = "type=image|id=fat.img";
  Analyzer scanned;
  scanned.reset(driver);
  scanned.setPatternsFile(TOLVEX_SOURCE_DIR "/data/cbr.files");
  const uint64_t sectors = driver->sectorCount();
  // The scan returns the number of sectors it covered; here that must be the whole image.
  ASSERT_EQ(scanned.scan(0, sectors, nullptr), sectors);
  ASSERT_FALSE(scanned.results().bootSectors.empty());
  ASSERT_FALSE(scanned.results().directoryRuns.empty());
  ASSERT_GE(scanned.foundFiles().size(), 2u);
  EXPECT_FALSE(scanned.saved());

  RecordingInterface ui;
  ASSERT_TRUE(saveScan(dir.file("Scan.bin"), scanned, &ui));
  EXPECT_TRUE(scanned.saved());
  Analyzer loaded;
  loaded.reset(driver);
  // The description equals the driver's saved label, so the load asks no different-drive question.
  loaded.extent().description = "type=image|id=fat.img";
  ASSERT_TRUE(loadScan(dir.file("Scan.bin"), loaded, &ui));
  EXPECT_TRUE(ui.messages.empty());
  expectSameState(scanned, loaded);
  // The extent read back ends at the image's sector count, the end of the full scan.
  EXPECT_EQ(loaded.extent().endLba, sectors);
}
