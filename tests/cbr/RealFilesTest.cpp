// Every module over files that the real tools of each format wrote: the file
// is measured to its last byte although junk follows it in the window, and
// typed and named as the format says.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "ModuleTestUtil.h"

namespace {

using testcbr::concat;
using testcbr::junk;
using testcbr::madeFile;
using testcbr::measure;

// ffmpeg starts its transport streams with the service table; camcorders start
// with the program association table, which is what the module looks for.
void patFirst(std::vector<uint8_t>& bytes) {
  ASSERT_GE(bytes.size(), 384u);
  ASSERT_EQ(bytes[192 + 5], 0x40);  // packet 1 is the PAT (PID 0)
  std::swap_ranges(bytes.begin(), bytes.begin() + 192, bytes.begin() + 192);
}

// ffmpeg leaves out the program end code; DVD recorders write it.
void programEnd(std::vector<uint8_t>& bytes) {
  const uint8_t end[4] = {0, 0, 1, 0xB9};
  bytes.insert(bytes.end(), end, end + 4);
}

struct Case {
  const char* file;
  const char* module;
  const char* type;
  const char* name;
  std::function<void(std::vector<uint8_t>&)> patch;
};

TEST(RealFiles, MeasuredToTheirLastByteTypedAndNamed) {
  ASSERT_FALSE(testcbr::madeFiles().empty()) << "make_cbr_files.sh failed";
  const std::vector<Case> cases = {
      {"photo.jpg", "jpeg", "jpeg", "", nullptr},
      {"restart.jpg", "jpeg", "jpeg", "", nullptr},
      {"pic.png", "png", "png", "", nullptr},
      {"pic.gif", "gif", "gif", "", nullptr},
      {"pic.bmp", "bmp", "bmp", "", nullptr},
      {"le.tif", "tiff", "tiff", "", nullptr},
      {"be.tif", "tiff", "tiff", "", nullptr},
      {"plain.zip", "zip", "zip", "", nullptr},
      {"descriptor.zip", "zip", "zip", "", nullptr},
      {"zip64.zip", "zip", "zip", "", nullptr},
      {"piped.zip", "zip", "zip", "", nullptr},
      {"Docs.arj", "arj", "arj", "Docs", nullptr},
      {"tone.mp3", "mp3", "mp3", "Test Tone", nullptr},
      {"tone23.mp3", "mp3", "mp3", "A Longer Version One Title", nullptr},
      {"sound.wav", "riff", "wav", "", nullptr},
      {"clip.avi", "riff", "avi", "", nullptr},
      {"clip.mp4", "mov", "mp4", "", nullptr},
      {"clip.mov", "mov", "mov", "", nullptr},
      {"clip.mpg", "mpeg", "mpeg", "", programEnd},
      {"clip.m2ts", "mts", "mts", "", patFirst},
      {"audio.wma", "asf", "wma", "Wma Title", nullptr},
      {"clip.wmv", "asf", "wmv", "Clip", nullptr},
      {"clip.mxf", "mxf", "mxf", "", nullptr},
      {"sheet.xls", "ole", "xls", "", nullptr},
      // msibuild writes the fixed title every installer database has.
      {"setup.msi", "ole", "msi", "Installation Database", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<uint8_t> bytes = madeFile(c.file);
    ASSERT_FALSE(bytes.empty());
    if (c.patch) c.patch(bytes);
    const testcbr::Measured m = measure(c.module, concat(bytes, junk(70000)));
    EXPECT_TRUE(m.checked);
    ASSERT_TRUE(m.accepted);
    EXPECT_EQ(m.size, bytes.size());
    EXPECT_EQ(m.type, c.type);
    EXPECT_EQ(m.name, c.name);
  }
}

// Archive entries keep the time of their first file as the archive's time.
TEST(RealFiles, ZipTimeIsTheFirstEntrysAndArjTimeIsRead) {
  ASSERT_FALSE(testcbr::madeFiles().empty());
  struct stat source {};
  ASSERT_EQ(stat((testcbr::madeFiles() + "/src/a.txt").c_str(), &source), 0);
  for (const char* file : {"plain.zip", "descriptor.zip", "zip64.zip"}) {
    SCOPED_TRACE(file);
    const testcbr::Measured m = measure("zip", madeFile(file));
    ASSERT_TRUE(m.hasTime);
    EXPECT_EQ(m.time, static_cast<uint32_t>(source.st_mtime));
  }
  struct stat archive {};
  ASSERT_EQ(stat((testcbr::madeFiles() + "/Docs.arj").c_str(), &archive), 0);
  const testcbr::Measured arj = measure("arj", madeFile("Docs.arj"));
  ASSERT_TRUE(arj.hasTime);
  // arj on Linux stores the archive's time as seconds since 1970, not as an MS-DOS time.
  EXPECT_LE(static_cast<int64_t>(archive.st_mtime) - arj.time, 2);
  EXPECT_GE(static_cast<int64_t>(archive.st_mtime) - arj.time, 0);
}

// A file cut by the end of the window cannot be measured: the window ends in the middle of it.
TEST(RealFiles, TruncatedFilesAreRejected) {
  ASSERT_FALSE(testcbr::madeFiles().empty());
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"photo.jpg", "jpeg"}, {"pic.png", "png"},         {"pic.gif", "gif"},     {"pic.bmp", "bmp"},
      {"le.tif", "tiff"},    {"plain.zip", "zip"},       {"zip64.zip", "zip"},   {"sound.wav", "riff"},
      {"clip.mp4", "mov"},   {"audio.wma", "asf"},       {"sheet.xls", "ole"},   {"tone.mp3", "mp3"},
  };
  for (const auto& [file, name] : cases) {
    SCOPED_TRACE(file);
    std::vector<uint8_t> bytes = madeFile(file);
    ASSERT_GT(bytes.size(), 600u);
    // Half of an MP3 is still a (shorter) MP3 when it is long enough; this one is not.
    bytes.resize(bytes.size() / 2);
    EXPECT_FALSE(measure(name, bytes).accepted);
  }
}

}  // namespace
