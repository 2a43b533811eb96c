/*
 * Tests for cli::openSource and cli::listedDriverLine, with every message captured from an
 * in-memory terminal. A suite-wide StripedImage builds a FAT image and its RAID0 member files
 * once. Each test opens a Source by driver id, by image path or by a name that must be refused. It
 * then checks the Driver's reads and SourceFacts, or the error text. A refusal must appear both in
 * the returned error and, once, on the terminal.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "StripedImage.h"
#include "cli/Source.h"

namespace {

// A terminal whose messages land in memory.
class CapturedTerminal {
 public:
  // The buffer and size members are declared before the stream, so their default initializers run
  // before open_memstream stores into them; the terminal member is declared last, so it is built
  // on an already opened stream.
  CapturedTerminal() : out_(open_memstream(&buffer_, &size_)), terminal_(cli::TerminalOptions(), stdin, out_) {}
  ~CapturedTerminal() {
    // The stream is closed before its buffer is freed, because open_memstream owns the buffer
    // until fclose.
    std::fclose(out_);
    std::free(buffer_);
  }
  cli::TerminalInterface* get() { return &terminal_; }
  std::string text() {
    // open_memstream brings the buffer and size up to date only on a flush or close, so text()
    // flushes first.
    std::fflush(out_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  FILE* out_;
  cli::TerminalInterface terminal_;
};

class OpenSource : public ::testing::Test {
 protected:
  // The image and member files are made once for the whole suite, not once per test.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<testutil::TempDir>();
    set_ = std::make_unique<clitest::StripedImage>(*dir_);
  }
  static void TearDownTestSuite() {
    // The image was built from paths inside the directory, so it is released before the directory.
    set_.reset();
    dir_.reset();
  }
  // If the fixture scripts failed, each test stops here instead of failing later on missing files.
  void SetUp() override { ASSERT_TRUE(set_->made); }

  std::shared_ptr<Driver> open(const std::string& source, const std::vector<std::string>& drivers,
                               std::string& error) {
    cli::Context context;
    context.line.global.drivers = drivers;
    context.terminal = terminal.get();
    return cli::openSource(source, context, error);
  }

  static std::unique_ptr<testutil::TempDir> dir_;
  static std::unique_ptr<clitest::StripedImage> set_;
  CapturedTerminal terminal;
};
std::unique_ptr<testutil::TempDir> OpenSource::dir_;
std::unique_ptr<clitest::StripedImage> OpenSource::set_;

TEST_F(OpenSource, RaidSetNamedByIdReadsBackTheImage) {
  std::string error;
  auto driver = open("set", {set_->driverLine("set")}, error);
  ASSERT_TRUE(driver) << error;
  EXPECT_EQ(driver->sectorSize(), 512u);
  // 1179648 bytes over 512-byte sectors gives 2304 sectors, all read back in one call.
  ASSERT_EQ(driver->sectorCount(), clitest::StripedImage::kImageSize / 512);
  std::vector<uint8_t> got(clitest::StripedImage::kImageSize);
  ASSERT_TRUE(driver->readSectors(0, driver->sectorCount(), got.data()));
  EXPECT_TRUE(got == set_->bytes);

  const SourceFacts& facts = driver->facts();
  // The listed description is the driver line with the real size and an empty custom field
  // appended.
  const std::string listed = set_->driverLine("set") + "|size=1179648|custom=";
  EXPECT_EQ(facts.id, "set");
  EXPECT_EQ(facts.description, listed);
  // 1179648 bytes is shown as 1.180MB.
  EXPECT_EQ(facts.label, " 1.180MB RAID0 Driver (set)");
  EXPECT_EQ(facts.savedLabel, " 1.180MB RAID0 Driver (set)");
  EXPECT_FALSE(facts.usesPartitionTables);
  EXPECT_FALSE(facts.isFloppy);
  // Opening a good Source prints nothing.
  EXPECT_EQ(terminal.text(), "");
}

TEST_F(OpenSource, ImageFileIsAFileSourceWithoutPartitionTables) {
  std::string error;
  auto driver = open(set_->image, {}, error);
  ASSERT_TRUE(driver) << error;
  const SourceFacts& facts = driver->facts();
  EXPECT_EQ(facts.id, set_->image);
  EXPECT_EQ(facts.description, "type=file|size=1179648|id=" + set_->image + "|name=fat.img");
  EXPECT_EQ(facts.label, "fat.img 1.180MB File");
  EXPECT_FALSE(facts.usesPartitionTables);
  std::vector<uint8_t> first(512);
  ASSERT_TRUE(driver->readSectors(0, 1, first.data()));
  EXPECT_TRUE(std::equal(first.begin(), first.end(), set_->bytes.begin()));
}

// Each refusal is shown once on the terminal, and the same text is handed back.
TEST_F(OpenSource, RefusesSourcesThatCannotBeRead) {
  const std::string empty = dir_->file("empty.img");
  const std::string tiny = dir_->file("tiny.img");
  testutil::writeText(empty, "");
  testutil::writeText(tiny, std::string(100, 'x'));
  const std::string missing = dir_->file("missing.img");
  // The pipe character separates fields in driver lines and descriptions, so a file name holding
  // it is refused.
  const std::string piped = dir_->file("a|b.img");
  testutil::writeText(piped, std::string(512, 'x'));
  struct Case {
    std::string source;
    std::vector<std::string> drivers;
    std::string expected;
  };
  const Case cases[] = {
      {missing, {}, "Cannot open the Source " + missing + ": No such file or directory."},
      {dir_->path(), {}, "The Source " + dir_->path() + " is a folder; give a disk, a partition or an image file."},
      {empty, {}, empty + ": the Source is empty"},
      {tiny, {}, tiny + ": the Source holds no whole sector (100 bytes)"},
      {piped, {}, piped + ": a Source name cannot contain \"|\""},
      {"set",
       {"id=set|type=raid0|blockSize=4096|components=" + set_->components() + "," + missing},
       "Cannot initialize " + missing + "\n(invalid file: " + missing + ": No such file or directory)"},
      {"loop", {"id=loop|type=range|components=loop|rangeSize=512"}, "Cannot initialize loop\n(invalid depth)"},
      {"nostripe", {"id=nostripe|type=raid0|components=" + set_->member(0)}, "Cannot initialize nostripe\n(blockSize: missing)"},
  };
  // Each case gets its own terminal, so the output check proves the refusal was printed exactly
  // once.
  for (const Case& c : cases) {
    CapturedTerminal shown;
    cli::Context context;
    context.line.global.drivers = c.drivers;
    context.terminal = shown.get();
    std::string error;
    EXPECT_FALSE(cli::openSource(c.source, context, error)) << c.source;
    EXPECT_EQ(error, c.expected) << c.source;
    EXPECT_EQ(shown.text(), c.expected + "\n") << c.source;
  }
}

TEST(ListedDriverLine, ReplacesStaleSizeAndMarksItCustom) {
  // A stale size field is dropped wherever it stands; the real size and a single custom field go
  // at the end. Empty fields such as the doubled separator are dropped.
  EXPECT_EQ(cli::listedDriverLine("id=d|type=jbod|size=5|components=a,b|custom=", 4096),
            "id=d|type=jbod|components=a,b|size=4096|custom=");
  EXPECT_EQ(cli::listedDriverLine("id=r|type=range|rangeSize=7||components=a", 7),
            "id=r|type=range|rangeSize=7|components=a|size=7|custom=");
}

}  // namespace
