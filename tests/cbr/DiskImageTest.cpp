// The strongest road: real files laid one after another at sector boundaries,
// with junk between them and no file system, scanned sector by sector with the
// shipped pattern file. Every file must come back at its place, whole, typed
// and named, with its bytes unchanged.
#include <gtest/gtest.h>
#include <glib.h>

#include "HandBuilt.h"
#include "ModuleTestUtil.h"
#include "TestModules.h"
#include "cbr/Scanner.h"

namespace {

using testcbr::FoundFiles;
using testcbr::sha256;

constexpr size_t kSector = 512;

struct Placed {
  std::string label;
  testcbr::Bytes bytes;
  std::string type;
  std::string name;
  uint64_t offset = 0;
};

TEST(DiskImage, EveryFileFoundWholeAtItsSectorWithItsTypeAndName) {
  ASSERT_FALSE(testcbr::madeFiles().empty()) << "make_cbr_files.sh failed";
  std::vector<Placed> files = {
      {"photo.jpg", {}, "jpeg", ""},        {"restart.jpg", {}, "jpeg", ""},  {"pic.png", {}, "png", ""},
      {"pic.gif", {}, "gif", ""},           {"pic.bmp", {}, "bmp", ""},       {"le.tif", {}, "tiff", ""},
      {"be.tif", {}, "tiff", ""},           {"plain.zip", {}, "zip", ""},     {"descriptor.zip", {}, "zip", ""},
      {"zip64.zip", {}, "zip", ""},         {"Docs.arj", {}, "arj", "Docs"},  {"tone.mp3", {}, "mp3", "Test Tone"},
      {"sound.wav", {}, "wav", ""},         {"clip.avi", {}, "avi", ""},      {"clip.mp4", {}, "mp4", ""},
      {"clip.mov", {}, "mov", ""},          {"clip.m2ts", {}, "mts", ""},     {"audio.wma", {}, "wma", "Wma Title"},
      {"clip.wmv", {}, "wmv", "Clip"},      {"clip.mxf", {}, "mxf", ""},      {"sheet.xls", {}, "xls", ""},
      {"setup.msi", {}, "msi", "Installation Database"},
      {"tone23.mp3", {}, "mp3", "A Longer Version One Title"},
      {"report.docx", {}, "docx", "Quarterly Report & Plan"},
      {"book.xlsx", {}, "xlsx", "Budget 2026 – Zürich"},
      {"slides.pptx", {}, "pptx", "Launch Plan"},
      {"notes.odt", {}, "odt", "Meeting Notes"},
      {"book.epub", {}, "epub", "A Short Book"},
      {"tool.jar", {}, "jar", ""},
      {"app.apk", {}, "apk", ""},
  };
  for (Placed& p : files) p.bytes = testcbr::madeFile(p.label);
  // The transport stream as a camcorder writes it: association table first.
  for (Placed& p : files) {
    if (p.label == "clip.m2ts") std::swap_ranges(p.bytes.begin(), p.bytes.begin() + 192, p.bytes.begin() + 192);
  }
  files.push_back({"rar", testcbr::rar({3000, 1000}, true), "rar", ""});
  files.push_back({"lzh", testcbr::lzh(1, {2000, 700}), "lzh", ""});
  files.push_back({"wmf", testcbr::wmf(), "wmf", ""});
  files.push_back({"dbx", testcbr::dbx(9000), "dbx", ""});
  files.push_back({"x3f", testcbr::x3f(5000, 4), "x3f", ""});
  files.push_back({"raf", testcbr::raf(2048, 3000, false), "raf", ""});
  files.push_back({"crw", testcbr::crw(520000, false), "crw", ""});
  files.push_back({"html", testcbr::bytesOf("<html><head><title>Found Page</title></head><body>text</body></html>\r\n"),
                   "html", "Found Page"});
  files.push_back({"xml", testcbr::bytesOf("<?xml version=\"1.0\"?>\n<doc><a>1</a></doc>\n"), "xml", ""});

  testcbr::Bytes image = testcbr::junk(3 * kSector, 1);
  uint32_t seed = 2;
  for (Placed& p : files) {
    ASSERT_FALSE(p.bytes.empty()) << p.label;
    p.offset = image.size();
    image.insert(image.end(), p.bytes.begin(), p.bytes.end());
    // Junk to the next sector boundary, then one to three sectors more.
    const size_t gap = (kSector - image.size() % kSector) % kSector + kSector * (1 + seed % 3);
    const testcbr::Bytes between = testcbr::junk(gap, ++seed);
    image.insert(image.end(), between.begin(), between.end());
  }

  const FoundFiles found = testcbr::scanWithShippedPatterns(image);

  for (const Placed& p : files) {
    SCOPED_TRACE(p.label);
    auto it = std::find_if(found.files.begin(), found.files.end(), [&](const FoundFile& f) { return f.offset == p.offset; });
    ASSERT_NE(it, found.files.end());
    EXPECT_EQ(it->size, p.bytes.size());
    EXPECT_EQ(it->type(), p.type);
    EXPECT_EQ(it->name(), p.name);
    ASSERT_LE(it->offset + it->size, image.size());
    EXPECT_EQ(sha256(image.data() + it->offset, it->size), sha256(p.bytes.data(), p.bytes.size()));
  }
  // Nothing else turns up: no file inside another, no junk taken for a file.
  EXPECT_EQ(found.files.size(), files.size());
  for (const FoundFile& f : found.files) {
    const bool placed = std::any_of(files.begin(), files.end(), [&](const Placed& p) { return p.offset == f.offset; });
    EXPECT_TRUE(placed) << "unexpected " << f.type() << " at " << f.offset << " size " << f.size;
  }
}

}  // namespace
