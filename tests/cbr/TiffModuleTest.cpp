// TIFF and camera raw: the end is the furthest byte any directory, value or
// image refers to; the format's name comes from the camera.
#include <gtest/gtest.h>

#include "HandBuilt.h"
#include "ModuleTestUtil.h"

namespace {

using testcbr::Bytes;

// One directory entry as build writes it: tag, field type, count, and the value or offset field.
struct Tag {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;
};

// A TIFF of `size` bytes with one directory at 8 holding these entries, and the
// texts (make, model) stored at 2000 and 2100.
class TiffFile {
 public:
  // The flag picks the "MM" or "II" header and the byte order of every number build writes,
  // including the next-directory offset.
  explicit TiffFile(bool bigEndian = false) : big_(bigEndian) {}
  // Entries are kept in call order and build writes them unsorted. Adding a tag twice gives two
  // entries, which is how the "repeated width" case is made.
  TiffFile& tag(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    tags_.push_back({tag, type, count, value});
    return *this;
  }
  // Only two text slots exist: the make tag 0x010F goes to 2000 and any other tag to 2100. The
  // count includes the terminating NUL, so "NIKON" becomes an entry of type 2, count 6, at offset
  // 2000.
  TiffFile& text(uint16_t tag, const std::string& text) {
    const uint32_t at = tag == 0x010F ? 2000 : 2100;
    texts_.push_back({at, text});
    return tag2(tag, 2, static_cast<uint32_t>(text.size() + 1), at);
  }
  // The offset is written right after the last entry. The default 0 ends the chain, and 8 points
  // back at the only directory.
  TiffFile& next(uint32_t offset) {
    next_ = offset;
    return *this;
  }
  // The layout is the header with the directory at 8, the entry count at 8, 12-byte entries from
  // 10, then the next-directory offset. With five entries they fill 10..70 and the offset sits at
  // 70..74. Bytes nobody writes stay 0x55, so any stray zero a reader finds was put there. `size`
  // must reach past 2100 plus the longest text and its NUL.
  Bytes build(size_t size) const {
    Bytes b(size, 0x55);
    testcbr::put(b, 0, big_ ? std::string("MM\0*", 4) : std::string("II*\0", 4));
    put32(b, 4, 8);
    put16(b, 8, tags_.size());
    size_t at = 10;
    for (const Tag& t : tags_) {
      put16(b, at, t.tag);
      put16(b, at + 2, t.type);
      put32(b, at + 4, t.count);
      // A single SHORT is stored in the first two bytes of the 4-byte value field, as TIFF
      // requires, with the other two set to zero. This holds in either byte order. Every other
      // value goes in as one 32-bit number.
      if (t.type == 3 && t.count == 1) {
        put16(b, at + 8, t.value);
        put16(b, at + 10, 0);
      } else {
        put32(b, at + 8, t.value);
      }
      at += 12;
    }
    put32(b, at, next_);
    // Texts are written after the directory at their fixed offsets, each followed by a NUL, over
    // the 0x55 filler.
    for (const auto& [offset, text] : texts_) {
      testcbr::put(b, offset, text);
      b[offset + text.size()] = 0;
    }
    return b;
  }

 private:
  // Lets text reuse tag's chaining while returning the same *this.
  TiffFile& tag2(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) { return this->tag(tag, type, count, value); }
  // Both writers pick big- or little-endian from big_, so one layout serves both headers.
  void put16(Bytes& b, size_t at, uint64_t v) const { big_ ? testcbr::putBe(b, at, v, 2) : testcbr::putLe(b, at, v, 2); }
  void put32(Bytes& b, size_t at, uint64_t v) const { big_ ? testcbr::putBe(b, at, v, 4) : testcbr::putLe(b, at, v, 4); }
  bool big_;
  std::vector<Tag> tags_;
  // Pairs of the text's offset in the file and the text itself.
  std::vector<std::pair<uint32_t, std::string>> texts_;
  // 0 means no further directory.
  uint32_t next_ = 0;
};

// One strip of 50,000 bytes at 10,000: the image ends the file at 60,000.
TiffFile stripImage(bool withBits = true) {
  // Sets width and height to 100 and, unless withBits is false, 8 bits per sample. It adds no
  // strip entries: callers such as the test's strip lambda add the offset and byte count.
  TiffFile t;
  t.tag(0x0100, 3, 1, 100).tag(0x0101, 3, 1, 100);
  // Leaving out tag 0x0102 makes the "no bits per sample" case, which the test expects to be
  // rejected.
  if (withBits) t.tag(0x0102, 3, 1, 8);
  return t;
}

// `window` is how many bytes the module is shown. `size` and `type` are checked only when
// `accepted` is true.
struct Case {
  const char* label;
  Bytes file;
  size_t window;
  bool accepted;
  uint64_t size;
  const char* type;
};

// The candidate's window: the file cut or followed by filler up to `window` bytes.
Bytes windowOf(Bytes file, size_t window) {
  // Resizing cuts the file when the window is smaller and pads with 0x55 when it is larger. A
  // 60,000-byte file with window 59,999 loses its last byte.
  file.resize(window, 0x55);
  return file;
}

TEST(TiffModule, EndAndFormatFromDirectoriesAndCamera) {
  // Takes the file by value and returns an extended copy: a strip at 10,000 of 50,000 bytes ends
  // at 60,000. That is the size every accepted case built with build(60000) expects.
  auto strip = [](TiffFile t) { return t.tag(0x0111, 4, 1, 10000).tag(0x0117, 4, 1, 50000); };
  auto camera = [&](const std::string& make, const std::string& model) {
    TiffFile t;
    // Make and model come first in the directory, ahead of the image entries that stripImage would
    // otherwise add.
    t.text(0x010F, make).text(0x0110, model).tag(0x0100, 3, 1, 100).tag(0x0101, 3, 1, 100).tag(0x0102, 3, 1, 8);
    return strip(t);
  };
  TiffFile repeated = stripImage();
  // A second width entry after the first one that stripImage added.
  repeated.tag(0x0100, 3, 1, 5);
  TiffFile badType;
  badType.tag(0x0100, 13, 1, 5);
  TiffFile counts = stripImage();
  // 17,500 LONGs are 70,000 bytes, listed at offset 3000 and ending at 73,000. build(80000) keeps
  // the whole list inside the file, yet the case still expects rejection.
  counts.tag(0x0111, 4, 1, 10000).tag(0x0117, 4, 17500, 3000);  // a 70,000-byte list
  TiffFile leafKnown = camera("NIKON", "D70");
  // Tag 0x85FF together with a make is expected to be rejected. Without a make, as in `leaf`, the
  // file is typed "mos".
  leafKnown.tag(0x85FF, 4, 1, 0);
  TiffFile leaf = strip(stripImage());
  leaf.tag(0x85FF, 4, 1, 0);
  TiffFile selfChain = strip(stripImage());
  // The only directory points at itself as its successor.
  selfChain.next(8);
  TiffFile big(true);
  // The same entries as the plain strip case, in big-endian order, and expected to measure the
  // same 60,000.
  big.tag(0x0100, 3, 1, 100).tag(0x0101, 3, 1, 100).tag(0x0102, 3, 1, 8).tag(0x0111, 4, 1, 10000).tag(0x0117, 4, 1, 50000);
  TiffFile farValue = strip(stripImage());
  // A 100-byte text at 70,000 lies past the 60,000-byte file and past the 69,000-byte window.
  farValue.tag(0x8298, 2, 100, 70000);  // a text value beyond the window

  // "Canon EOS-1D rounds to 16" still expects 60,000 because 60,000 = 3,750 × 16 is already a
  // multiple of 16. The bytes after it are 0x55 filler, not a tail block.
  const std::vector<Case> cases = {
      {"plain strip", strip(stripImage()).build(60000), 80000, true, 60000, "tiff"},
      {"big endian", big.build(60000), 80000, true, 60000, "tiff"},
      {"no bits per sample: strip read as JPEG", strip(stripImage(false)).build(60000), 80000, false, 0, ""},
      {"image beyond the window", strip(stripImage()).build(60000), 59999, false, 0, ""},
      {"value beyond the window", farValue.build(60000), 69000, false, 0, ""},
      {"repeated width", strip(repeated).build(60000), 80000, false, 0, ""},
      {"type 13", badType.build(60000), 80000, false, 0, ""},
      {"70,000-byte byte count list", counts.build(80000), 90000, false, 0, ""},
      {"directory chain to itself", selfChain.build(60000), 80000, false, 0, ""},
      {"NIKON", camera("NIKON CORPORATION", "NIKON D70").build(60000), 80000, true, 60000, "nef"},
      {"Canon unlisted model", camera("Canon", "Canon EOS 5D").build(60000), 80000, true, 60000, "cr2"},
      {"Canon EOS-1D rounds to 16", camera("Canon", "Canon EOS-1D").build(60000), 80000, true, 60000, "tif"},
      {"Kodak DCS", camera("Kodak", "DCS460 something").build(60000), 80000, true, 60000, "tif"},
      {"Eastman Kodak other", camera("Eastman Kodak Company", "KODAK DCS Pro").build(60000), 80000, true, 60000, "dcr"},
      {"SONY DSLR", camera("SONY", "DSLR-A700").build(60000), 80000, true, 60000, "arw"},
      {"SONY DSC-R1 exact", camera("SONY", "DSC-R1").build(60000), 80000, true, 60000, "sr2"},
      {"SONY other", camera("SONY", "DSC-R10").build(60000), 80000, true, 60000, "srf"},
      {"OLYMPUS", camera("OLYMPUS IMAGING CORP.", "E-500").build(60000), 80000, true, 60000, "orf"},
      {"unknown make", camera("Acme", "Model").build(60000), 80000, true, 60000, "tiff"},
      {"85FF names Leaf", leaf.build(60000), 80000, true, 60000, "mos"},
      {"85FF after a make", leafKnown.build(60000), 80000, false, 0, ""},
  };
  // ASSERT_EQ on accepted ends the whole test at the first mismatch, so later cases are skipped
  // once one fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const testcbr::Measured m = testcbr::measure("tiff", windowOf(c.file, c.window));
    EXPECT_TRUE(m.checked);
    ASSERT_EQ(m.accepted, c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(m.size, c.size);
    EXPECT_EQ(m.type, c.type);
  }
}

TEST(TiffModule, CameraEndCorrections) {
  // Canon EOS-1D: the end goes up to a multiple of 16, then a tail block of 160 bytes.
  TiffFile canon;
  // A 10×10 image whose strip starts at 10,000 and runs for 50,001 bytes, so its data ends at
  // 60,001.
  canon.text(0x010F, "Canon").text(0x0110, "Canon EOS-1D").tag(0x0100, 3, 1, 10).tag(0x0101, 3, 1, 10);
  canon.tag(0x0102, 3, 1, 8).tag(0x0111, 4, 1, 10000).tag(0x0117, 4, 1, 50001);
  Bytes file = windowOf(canon.build(60001), 70000);
  // 60,001 rounds up to the next multiple of 16: 3,751 × 16 = 60,016.
  EXPECT_EQ(testcbr::measure("tiff", file).size, 60016u);
  const uint8_t tail[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0};
  // These eight bytes at the rounded end make the test expect a 160-byte tail block: 60,016 + 160
  // = 60,176.
  std::memcpy(file.data() + 60016, tail, 8);
  EXPECT_EQ(testcbr::measure("tiff", file).size, 60176u);

  // The 2,060-byte trailer some cameras append.
  Bytes trailed = windowOf(stripImage().tag(0x0111, 4, 1, 10000).tag(0x0117, 4, 1, 50000).build(60000), 70000);
  // The 8-byte marker starts 2,052 bytes past the image's end at 60,000, so it ends at 62,060, the
  // last 8 bytes of a 2,060-byte trailer.
  testcbr::put(trailed, 60000 + 2052, "cbipcbbl");
  EXPECT_EQ(testcbr::measure("tiff", trailed).size, 62060u);

  // SONY DSLR-A100: the sub-directory entry's value plus the length in the maker's block at 1,024.
  TiffFile sony;
  // Tag 0x014A points to 20,000. There are no strip entries, so the end comes only from that value
  // and the maker block.
  sony.text(0x010F, "SONY").text(0x0110, "DSLR-A100").tag(0x014A, 4, 1, 20000);
  Bytes a100 = windowOf(sony.build(4000), 100000);
  // "MLT0" at 1,124 and a little-endian 30,000 at 1,172 inside the block at 1,024 give 20,000 +
  // 30,000 = 50,000.
  testcbr::put(a100, 1024 + 100, "MLT0");
  testcbr::putLe(a100, 1024 + 148, 30000, 4);
  EXPECT_EQ(testcbr::measure("tiff", a100).size, 50000u);

  // SAMSUNG TECHWIN: two big-endian numbers in the maker note add up to the end.
  TiffFile samsung;
  // Tag 0x8769 points to a directory at 3,000. The file is little-endian, so that directory is
  // written with putLe.
  samsung.text(0x010F, "SAMSUNG TECHWIN").tag(0x8769, 4, 1, 3000);
  Bytes note = windowOf(samsung.build(6000), 100000);
  // Directory layout at 3,000: count at 3000, tag at 3002, type 7 at 3004, count 16 at 3006,
  // offset 4000 at 3010, and the next-directory offset 0 at 3014.
  testcbr::putLe(note, 3000, 1, 2);  // one EXIF entry: the maker note
  testcbr::putLe(note, 3002, 0x927C, 2);
  testcbr::putLe(note, 3004, 7, 2);
  testcbr::putLe(note, 3006, 16, 4);
  testcbr::putLe(note, 3010, 4000, 4);
  testcbr::putLe(note, 3014, 0, 4);
  // The two numbers lie 8 and 12 bytes into the note at 4,000, and 70,000 + 5,000 gives the
  // expected 75,000.
  testcbr::putBe(note, 4008, 70000, 4);
  testcbr::putBe(note, 4012, 5000, 4);
  EXPECT_EQ(testcbr::measure("tiff", note).size, 75000u);
}

TEST(TiffModule, DirectoryLimits) {
  // 1,001 entries in one directory.
  TiffFile wide = stripImage();
  // The 3 entries from stripImage plus 998 more make 1,001. The directory spans 10 + 1,001 × 12 +
  // 4 = 12,026 bytes, which fits in the 20,000-byte window.
  for (int i = 0; i < 998; ++i) wide.tag(static_cast<uint16_t>(0xC000 + i), 1, 1, 0);
  EXPECT_FALSE(testcbr::measure("tiff", windowOf(wide.build(20000), 20000)).accepted);
  // A chain of 1,001 directories, each with one entry.
  Bytes chain(8 + 1001 * 18 + 100, 0);
  testcbr::put(chain, 0, std::string("II*\0", 4));
  testcbr::putLe(chain, 4, 8, 4);
  for (size_t i = 0; i < 1001; ++i) {
    const size_t at = 8 + i * 18;
    // The entry is tag 0x0131 of type 1 with count 1. Its value field at at+10 stays zero, and the
    // next field at at+14 links to the directory 18 bytes on, except in the last one.
    testcbr::putLe(chain, at, 1, 2);
    testcbr::putLe(chain, at + 2, 0x0131, 2);
    testcbr::putLe(chain, at + 4, 1, 2);
    testcbr::putLe(chain, at + 6, 1, 4);
    testcbr::putLe(chain, at + 14, i + 1 < 1001 ? at + 18 : 0, 4);
  }
  EXPECT_FALSE(testcbr::measure("tiff", chain).accepted);
  // Cutting to 1,000 directories and zeroing the next field of directory 999 (at 17,990 + 14)
  // gives a chain of exactly 1,000, which is accepted while 1,001 is not.
  chain.resize(8 + 1000 * 18 + 100);
  testcbr::putLe(chain, 8 + 999 * 18 + 14, 0, 4);
  EXPECT_TRUE(testcbr::measure("tiff", chain).accepted);
}

// Minolta MRW: block list, then the raw image whose size the PRD block gives.
Bytes mrw(uint16_t bits) {
  Bytes b;
  testcbr::append(b, std::string("\0MRM", 4));
  // The block list's length is a placeholder here and is filled in once all blocks are appended.
  testcbr::appendBe(b, 0, 4);  // below
  testcbr::append(b, std::string("\0PRD", 4));
  // 24 bytes of PRD: 8 text bytes, four 2-byte sizes, four single bytes and a final 4-byte zero (8
  // + 8 + 4 + 4).
  testcbr::appendBe(b, 24, 4);
  testcbr::append(b, "21810002");
  testcbr::appendBe(b, 100, 2);  // sensor height
  testcbr::appendBe(b, 200, 2);  // sensor width
  testcbr::appendBe(b, 100, 2);
  testcbr::appendBe(b, 200, 2);
  // Bits per pixel: 12 is accepted and 10 is rejected, per the test below.
  b.push_back(static_cast<uint8_t>(bits));
  b.push_back(12);
  b.push_back(0x52);
  b.push_back(0);
  testcbr::appendBe(b, 0, 4);
  // An 80-byte big-endian TIFF with one directory at 8 and a single entry, tag 0x0131 of type 2,
  // whose 20-byte value lies at 40..60 inside those 80 bytes.
  Bytes tiff(80, 0);
  testcbr::put(tiff, 0, std::string("MM\0*", 4));
  testcbr::putBe(tiff, 4, 8, 4);
  testcbr::putBe(tiff, 8, 1, 2);
  testcbr::putBe(tiff, 10, 0x0131, 2);
  testcbr::putBe(tiff, 12, 2, 2);
  testcbr::putBe(tiff, 14, 20, 4);
  testcbr::putBe(tiff, 18, 40, 4);  // a 20-byte text at 40 of the TIFF
  testcbr::append(b, std::string("\0TTW", 4));
  testcbr::appendBe(b, tiff.size(), 4);
  b.insert(b.end(), tiff.begin(), tiff.end());
  // Counts everything after the first 8-byte header: 8 + 24 for PRD plus 8 + 80 for TTW, which is
  // 120.
  testcbr::putBe(b, 4, b.size() - 8, 4);
  // 100 × 200 × 12 / 8 = 30,000 bytes of image for 12 bits, so mrw(12) is 128 + 30,000 = 30,128
  // bytes long.
  const Bytes raw = testcbr::filler(100 * 200 * bits / 8, 4);
  b.insert(b.end(), raw.begin(), raw.end());
  return b;
}

TEST(TiffModule, MinoltaRawEndsAfterItsImageData) {
  const Bytes file = mrw(12);
  // The junk after the file must not count: the expected size is the file alone.
  const testcbr::Measured m = testcbr::measure("mrw", testcbr::concat(file, testcbr::junk(5000)));
  EXPECT_TRUE(m.checked);
  ASSERT_TRUE(m.accepted);
  EXPECT_EQ(m.size, file.size());
  EXPECT_EQ(m.type, "mrw");
  EXPECT_FALSE(testcbr::measure("mrw", mrw(10)).accepted) << "bits per pixel other than 12 or 16";
  Bytes cut = file;
  // One byte short of the raw data is rejected.
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(testcbr::measure("mrw", cut).accepted);
}

TEST(CameraRaw, CrwEndsAtItsHeapTableAndRafAtItsRawData) {
  const Bytes little = testcbr::crw(600000, false);
  const Bytes big = testcbr::crw(520000, true);
  EXPECT_EQ(testcbr::measure("crw", testcbr::concat(little, testcbr::junk(70000))).size, little.size());
  EXPECT_EQ(testcbr::measure("crw", testcbr::concat(big, testcbr::junk(1000))).size, big.size());
  EXPECT_FALSE(testcbr::measure("crw", testcbr::concat(testcbr::crw(400000, false), testcbr::junk(200000))).accepted)
      << "a heap table before 500,000 bytes";
  // Another valid table within 64 KiB after the first: the file reaches to it.
  Bytes twice = testcbr::concat(little, testcbr::crw(20000, false));
  // The start of a 22-byte record that ends 4 bytes before the end of the joined data. Its fields
  // at +4, +8, +14 and +18 are rewritten, and the last 4 bytes are set to table − 26.
  const uint64_t table = twice.size() - 4 - 22;
  testcbr::putLe(twice, twice.size() - 4, table - 26, 4);
  testcbr::putLe(twice, table + 4, 1000, 4);
  testcbr::putLe(twice, table + 8, 0, 4);
  testcbr::putLe(twice, table + 14, 100, 4);
  testcbr::putLe(twice, table + 18, 2000, 4);
  EXPECT_EQ(testcbr::measure("crw", twice).size, twice.size());

  const Bytes once = testcbr::raf(4096, 3000, false);
  const Bytes doubled = testcbr::raf(4096, 3000, true);
  // 7,096 is 4,096 + 3,000, and the doubled file adds 3,000 more for 10,096.
  EXPECT_EQ(testcbr::measure("raf", testcbr::concat(once, testcbr::junk(9000))).size, 7096u);
  EXPECT_EQ(testcbr::measure("raf", testcbr::concat(doubled, testcbr::junk(9000))).size, 10096u);
  Bytes past = once;
  // One byte short of 7,096 is rejected.
  past.resize(7095);
  EXPECT_FALSE(testcbr::measure("raf", past).accepted);
}

}  // namespace
