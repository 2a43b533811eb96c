/*
 * Tests that drive cbr::Scanner over in-memory images. A reader over a byte vector serves as the
 * Source, patterns come from the shipped patterns file or from record text turned into patterns by
 * build, and a Collect callback keeps each reported file as offset, size and type. Patterns are
 * set first, then sectors are passed to scanSector, either through testcbr::feed or one by one,
 * and finish is called last with the end of the range so that a file still open is closed and
 * reported.
 */
#include "cbr/Scanner.h"

#include <gtest/gtest.h>

#include <random>

#include "TestModules.h"
#include "cbr/PatternsFile.h"
#include "main/ConfigFile.h"
#include "main/InterfaceCallback.h"
#include "support/TestUtil.h"

namespace {

using namespace std::string_literals;
using testcbr::Found;
// Every offset below is a sector number times kSector plus an offset inside that sector.
constexpr uint64_t kSector = 512;

// The fixed seed gives the same bytes on every run, so a failure reproduces.
std::vector<uint8_t> randomImage(size_t sectors) {
  std::mt19937 random(20110714);
  std::vector<uint8_t> image(sectors * kSector);
  for (uint8_t& b : image) b = static_cast<uint8_t>(random());
  return image;
}

// Overwrites bytes at sector * kSector + offset. The caller keeps them inside the image.
void plant(std::vector<uint8_t>& image, size_t sector, size_t offset, const std::string& bytes) {
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(sector * kSector + offset));
}

// Parses record text, with a Type line opening each record, and builds patterns against registry.
// A parse failure fails the test but still builds from the records that came out.
std::vector<cbr::Pattern> build(const std::string& text, const cbr::ModuleRegistry& registry) {
  std::vector<Config> records;
  EXPECT_TRUE(parseRecordsText(records, text, "Type", '#'));
  return cbr::buildPatterns(records, registry);
}

// A JPEG start as a camera writes it: SOI, then an APP1 Exif segment.
const std::string kJpegStart = std::string("\xFF\xD8\xFF\xE1\x00\x16", 6) + "Exif" + std::string(2, '\0') + "II*";

TEST(ContentScanner, ShippedPatternsNeedAFileTheModuleCanMeasureNotABareSignature) {
  // Signatures followed by nothing but zeros: only what the headers really describe is a file.
  std::vector<uint8_t> image(400 * kSector, 0);
  plant(image, 10, 0, kJpegStart);
  plant(image, 20, 100, kJpegStart);  // not at a sector start: no file starts here
  // The remaining signatures each sit at a sector start, with only zeros after them.
  plant(image, 40, 0, std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
  plant(image, 100, 0, std::string("PK\x03\x04\x14\0\0\0", 8));
  plant(image, 150, 0, "RIFF\x10\0\0\0AVI LIST"s);
  plant(image, 200, 0, "RIFF\x24\0\0\0WAVEfmt "s);
  plant(image, 260, 0, "GIF89a");
  plant(image, 300, 0, "%PDF-1.4\n");
  plant(image, 330, 0, "RIFF\x10\0\0\0RMIDdata"s);
  plant(image, 360, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  plant(image, 380, 0, "ID3\x03");

  cbr::ModuleRegistry registry;
  // The real file modules, so that the shipped patterns file loaded below can use them.
  cbr::registerFileModules(registry);
  testcbr::MemoryReader reader(image);
  cbr::Scanner scanner(reader, registry);
  testcbr::Collect collect;
  scanner.load(TOLVEX_SOURCE_DIR "/data/cbr.files", &collect);
  testcbr::feed(scanner, image);

  // The RIFF headers give their own small sizes; a PDF header without an end of file is no file.
  const std::vector<Found> expected = {
      {150 * kSector, 24, "avi"},
      {200 * kSector, 44, "wav"},
      {330 * kSector, 24, "rmi"},
  };
  // A RIFF size field counts the bytes after its 8-byte header: 0x10 plus 8 gives 24, and 0x24
  // (36) plus 8 gives 44.
  EXPECT_EQ(collect.files, expected);
}

TEST(ContentScanner, SignatureOnlyFileEndsAtNextFileOrItsMaxSize) {
  // hits are the offsets fed the signature sector, end is passed to finish, and found is what
  // Collect must hold.
  struct Case {
    const char* name;
    uint64_t maxSize;
    std::vector<uint64_t> hits;
    uint64_t end;
    std::vector<Found> found;
  };
  // For "next hit", the file at 1,000,000 ends at the next hit after 500,000 bytes, and the one at
  // 1,500,000 is capped by its 1,000,000 maximum. For "end of scan", 10,000,000 minus 9,990,000
  // leaves 10,000 bytes.
  const std::vector<Case> cases = {
      {"next hit", 1000000, {1000000, 1500000}, 10000000, {{1000000, 500000, "sig"}, {1500000, 1000000, "sig"}}},
      {"max size", 100000, {0}, 10000000, {{0, 100000, "sig"}}},
      {"end of scan", 100000, {9990000}, 10000000, {{9990000, 10000, "sig"}}},
      {"nothing", 100000, {}, 10000000, {}},
  };
  cbr::ModuleRegistry registry;
  std::vector<uint8_t> sector(kSector, 0);
  std::vector<uint8_t> other(kSector, 0);
  plant(sector, 0, 0, "SIG!");
  // The Source holds the scanned range: found files are weighed against its size.
  std::vector<uint8_t> source(10000000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new reader, scanner and Collect for each case, so nothing carries over between cases.
    testcbr::MemoryReader reader(source);
    cbr::Scanner scanner(reader, registry);
    testcbr::Collect collect;
    scanner.setPatterns(build("Type: sig\nPattern: SIG!\nMax Size: " + std::to_string(c.maxSize) + "\n", registry), &collect);
    // Feeds one sector every 500,000 bytes, using the signature sector where the case lists a hit.
    for (uint64_t p = 0; p < c.end; p += 500000) {
      bool hit = std::find(c.hits.begin(), c.hits.end(), p) != c.hits.end();
      scanner.scanSector(p, hit ? sector.data() : other.data(), kSector);
    }
    // Hits off that grid are fed here. 9,990,000 is one, and it still comes after the grid's last
    // offset, 9,500,000.
    for (uint64_t h : c.hits) {
      if (h % 500000) scanner.scanSector(h, sector.data(), kSector);
    }
    // Closes the file still open at the given end.
    scanner.finish(c.end);
    EXPECT_EQ(collect.files, c.found);
  }
}

struct StreamFixture {
  // image, registry and module are declared before reader and scanner, so they exist when those
  // bind to them.
  StreamFixture() : image(randomImage(1024)), reader(image), scanner(reader, registry) {
    registry.add("strm", module);
    std::memset(image.data(), 0, 8);
  }
  // Writes "STRM" and a 32-bit little-endian length at a sector start, the header LengthModule
  // reads. For example, 10 * 512 = 5120 = 0x1400 gives the bytes 00 14 00 00.
  void stream(size_t sector, uint32_t length) {
    std::string header = "STRM" + std::string(4, '\0');
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>(length >> (8 * i));
    plant(image, sector, 0, header);
  }
  std::vector<uint8_t> image;
  cbr::ModuleRegistry registry;
  std::shared_ptr<testcbr::LengthModule> module = std::make_shared<testcbr::LengthModule>();
  testcbr::MemoryReader reader;
  cbr::Scanner scanner;
  testcbr::Collect collect;
};

TEST(ContentScanner, MeasuredStreamIsNotRetestedInsideButOtherPatternsAre) {
  StreamFixture f;
  f.stream(2, 10 * kSector);
  f.stream(5, 3 * kSector);  // a frame inside the stream: no new file
  plant(f.image, 6, 0, "SIG!");
  f.stream(12, 2 * kSector);     // first sector after the stream: a new one
  f.stream(1000, 100 * kSector);  // runs past the Source: the module rejects, a later record takes it
  // The signature sits 8 bytes in, past the 8-byte header, where the late record's Pattern Offset
  // 8 looks.
  plant(f.image, 1000, 8, "SIG!");
  // mp3 finds and measures through the strm module, capped at 200000 bytes. sig and late match
  // SIG! at offsets 0 and 8.
  f.scanner.setPatterns(build("Type: mp3\nScan File Module: strm\nAnalyze File Module: strm\nMax Size: 200000\n"
                              "Type: sig\nPattern: SIG!\n"
                              "Type: late\nPattern: SIG!\nPattern Offset: 8\n",
                              f.registry),
                        &f.collect);
  testcbr::feed(f.scanner, f.image);

  // sig at sector 6 ends at the stream at sector 12, after 6 sectors. late at sector 1000 runs to
  // the 1024-sector Source end, 24 sectors.
  const std::vector<Found> expected = {
      {2 * kSector, 10 * kSector, "strm"}, {6 * kSector, 6 * kSector, "sig"},
      {12 * kSector, 2 * kSector, "strm"}, {1000 * kSector, 24 * kSector, "late"},
  };
  EXPECT_EQ(f.collect.files, expected);
  // The type and name come from what LengthModule sets, not from the record.
  EXPECT_EQ(f.collect.names[0], "stream");
  // Window: the room before the maximum size, or before the end of the Source.
  ASSERT_FALSE(f.module->windowSizes.empty());
  EXPECT_EQ(f.module->windowSizes.front(), 200000u);
  // At sector 1000 only 24 * 512 = 12288 bytes remain, fewer than 200000. The 100-sector length
  // there cannot have its last byte read, so the module refuses.
  EXPECT_EQ(f.module->windowSizes.back(), 24 * kSector);
}

TEST(ContentScanner, FileMeasuredByOneRecordCoversEveryRecordOfItsModule) {
  // Two records name the same module: a start inside the measured file is part of it for both.
  StreamFixture f;
  f.stream(2, 10 * kSector);
  f.stream(5, 3 * kSector);
  f.scanner.setPatterns(build("Type: mp3\nPattern: STRM\nPattern Offset: 0\nAnalyze File Module: strm\n"
                              "Type: mp3\nScan File Module: strm\nAnalyze File Module: strm\n",
                              f.registry),
                        &f.collect);
  testcbr::feed(f.scanner, f.image);
  // The start at sector 5 lies inside sectors 2 to 12, so neither record reports it.
  EXPECT_EQ(f.collect.files, (std::vector<Found>{{2 * kSector, 10 * kSector, "strm"}}));
}

TEST(ContentScanner, NestingKindIsRetestedInsideUntilTheFoundTotalWouldPassFourSources) {
  // Every sector starts a file that runs to the end of the 64-sector Source.
  struct Case {
    // Passed to registry.add as the module's nesting flag.
    bool nests;
    std::vector<uint64_t> sizesInSectors;
    bool cut;
  };
  const Case cases[] = {
      {false, {64}, false},
      // 64 + 63 + 62 + 61 sectors fit in four Sources (256); with 60 more they would not.
      {true, {64, 63, 62, 61}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nests);
    std::vector<uint8_t> image(64 * kSector, 0);
    for (size_t s = 0; s < 64; ++s) {
      // Sector s gets length (64 - s) sectors, so each file ends at the Source end.
      const uint32_t length = static_cast<uint32_t>((64 - s) * kSector);
      std::string header = "STRM" + std::string(4, '\0');
      for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>(length >> (8 * i));
      plant(image, s, 0, header);
    }
    cbr::ModuleRegistry registry;
    registry.add("strm", std::make_shared<testcbr::LengthModule>(), c.nests);
    testcbr::MemoryReader reader(image);
    cbr::Scanner scanner(reader, registry);
    testcbr::Collect collect;
    scanner.setPatterns(build("Type: strm\nPattern: STRM\nAnalyze File Module: strm\n", registry), &collect);
    testcbr::feed(scanner, image);

    std::vector<Found> expected;
    // File s starts at sector s.
    for (size_t s = 0; s < c.sizesInSectors.size(); ++s) expected.push_back({s * kSector, c.sizesInSectors[s] * kSector, "strm"});
    EXPECT_EQ(collect.files, expected);
    EXPECT_EQ(scanner.cut(), c.cut);
    if (c.cut) {
      // Sector 4 is 4 * 512 = 2048 bytes in, the start whose 60 sectors would pass the limit.
      EXPECT_EQ(scanner.cutOffset(), 4 * kSector);
      EXPECT_EQ(scanner.cutNote(),
                "Found Files stop at sector 4: with the file that starts there, the files found would add up to more "
                "than 4 times the size of the Source, far more than files that lie side by side. The sectors after it "
                "were not searched for files.");
    } else {
      EXPECT_EQ(scanner.cutNote(), "");
    }
  }
}

TEST(ContentScanner, WindowPastTheSourceEndIsLoggedAndSkipped) {
  StreamFixture f;
  // mp3 has only an analyze module, while sig matches the STRM bytes at offset 0.
  f.scanner.setPatterns(build("Type: mp3\nAnalyze File Module: strm\nType: sig\nPattern: STRM\n", f.registry), &f.collect);
  std::vector<uint8_t> sector(kSector, 0);
  plant(sector, 0, 0, "STRM");
  // Clears the log so that only this scan's lines are searched.
  testutil::clearLog();
  const uint64_t past = f.image.size();
  // The sector is fed at the image size, one byte past the Source's last.
  f.scanner.scanSector(past, sector.data(), kSector);
  f.scanner.finish(past + kSector);
  EXPECT_NE(testutil::logText().find("Scanner(67): " + std::to_string(past) + " 100000000\n"), std::string::npos);
  // The sig file still closes at finish, one sector later, while the module is never asked to
  // measure.
  EXPECT_EQ(f.collect.files, (std::vector<Found>{{past, kSector, "sig"}}));
  EXPECT_TRUE(f.module->windowSizes.empty());
}

}  // namespace

namespace {

// The scan's reader polls for Cancel before each read a module makes.
class CancellingReader : public dt::Reader {
 public:
  // The size makes the Source 1 MiB long, while each read throws InterruptedException in place of
  // a Cancel.
  explicit CancellingReader(uint64_t bytes) { setSize(bytes); }
  bool read(uint64_t, void*, uint64_t) override { throw InterruptedException(); }
};

TEST(ContentScanner, CancelInsideAModulePassesThroughAndFinishStillClosesThePendingFile) {
  cbr::ModuleRegistry registry;
  auto module = std::make_shared<testcbr::LengthModule>();
  registry.add("strm", module);
  CancellingReader reader(1 << 20);
  cbr::Scanner scanner(reader, registry);
  testcbr::Collect collect;
  scanner.setPatterns(build("Type: sig\nPattern: SIG!\nType: mp3\nScan File Module: strm\nAnalyze File Module: strm\n", registry),
                      &collect);
  std::vector<uint8_t> sector(kSector, 0);
  plant(sector, 0, 0, "SIG!");
  // sig at offset 0 stays open, waiting for its end.
  scanner.scanSector(0, sector.data(), kSector);
  plant(sector, 0, 0, "STRM\x40\0\0\0"s);
  // The module's read throws, and the exception leaves scanSector as it is.
  EXPECT_THROW(scanner.scanSector(4 * kSector, sector.data(), kSector), InterruptedException);
  scanner.finish(8 * kSector);
  // With no file measured at sector 4, the sig file runs to the end given to finish, 8 sectors.
  EXPECT_EQ(collect.files, (std::vector<Found>{{0, 8 * kSector, "sig"}}));
}

}  // namespace
