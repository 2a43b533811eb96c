#include <gtest/gtest.h>

#include "StorageTestUtil.h"
#include "storage/VirtualReaders.h"
#include "storage/ReaderRange.h"
#include "storage/VirtualDriver.h"
#include "support/TestUtil.h"

using storagetest::MemoryReader;
using storagetest::RecordingInterface;

namespace {

// Divisible into whole stripes for 2, 3 and 4 data members of 4 KiB, 6 KiB and 16 KiB.
constexpr uint64_t kImageSize = 1179648;

// One FAT image per test program: making members is the slow part, not the image.
class StripedSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<testutil::TempDir>();
    ASSERT_EQ(testutil::run(testutil::fixture("make_fat_image.sh") + " " + image() + " " +
                            std::to_string(kImageSize)),
              0);
    original_ = testutil::readFile(image());
    ASSERT_EQ(original_.size(), kImageSize);
  }
  static void TearDownTestSuite() { dir_.reset(); }
  static std::string image() { return dir_->file("fat.img"); }

  // Members laid out by the fixture script, and the driver line naming them.
  static std::string makeSet(const std::string& layout, const std::string& sizing, int members,
                             const std::string& name) {
    std::string prefix = dir_->file(name + "-m");
    EXPECT_EQ(testutil::run(testutil::fixture("make_members.sh") + " " + layout + " \"" + sizing + "\" " +
                            (layout == "jbod" ? "" : std::to_string(members) + " ") + image() + " " + prefix),
              0);
    std::string components;
    for (int i = 0; i < members; ++i) components += (i ? " , " : "") + prefix + std::to_string(i);
    std::string line = "id=" + name + "|type=" + layout + "|components=" + components;
    if (layout != "jbod") line += "|blockSize=" + sizing;
    return line + "|custom=";
  }

  // Whole image in one read, then unaligned pieces that cross blocks and members.
  static void expectSameBytes(dt::Reader& reader) {
    ASSERT_EQ(reader.size(), kImageSize);
    std::vector<uint8_t> got(kImageSize);
    ASSERT_TRUE(reader.read(0, got.data(), got.size()));
    EXPECT_TRUE(got == original_);
    const std::pair<uint64_t, uint64_t> pieces[] = {
        {1, 1}, {4095, 2}, {6143, 6146}, {12287, 40000}, {100003, 16385}, {kImageSize - 7, 7}, {589823, 3}};
    for (auto [offset, length] : pieces) {
      std::vector<uint8_t> piece(length);
      ASSERT_TRUE(reader.read(offset, piece.data(), length)) << offset;
      EXPECT_TRUE(std::equal(piece.begin(), piece.end(), original_.begin() + static_cast<long>(offset))) << offset;
    }
    uint8_t byte = 0;
    EXPECT_FALSE(reader.read(kImageSize - 1, &byte, 2));
  }

  static std::unique_ptr<testutil::TempDir> dir_;
  static std::vector<uint8_t> original_;
};
std::unique_ptr<testutil::TempDir> StripedSet::dir_;
std::vector<uint8_t> StripedSet::original_;

TEST_F(StripedSet, RAID0ReassemblesTheImage) {
  for (auto [block, members] : {std::pair<const char*, int>{"4096", 3}, {"6144", 3}, {"4096", 2}}) {
    RecordingInterface window;
    std::string line = makeSet("raid0", block, members, std::string("r0-") + block + "-" + std::to_string(members));
    dt::ReaderPtr reader = buildReader({line}, line, &window);
    ASSERT_TRUE(reader) << (window.texts.empty() ? "" : window.texts[0]);
    expectSameBytes(*reader);
  }
}

TEST_F(StripedSet, RAID5ReassemblesTheImageWithoutReadingParity) {
  for (auto [block, members] : {std::pair<const char*, int>{"4096", 3}, {"16384", 4}, {"6144", 5}}) {
    RecordingInterface window;
    std::string line = makeSet("raid5", block, members, std::string("r5-") + block + "-" + std::to_string(members));
    dt::ReaderPtr reader = buildReader({line}, line, &window);
    ASSERT_TRUE(reader) << (window.texts.empty() ? "" : window.texts[0]);
    expectSameBytes(*reader);
  }
}

TEST_F(StripedSet, JBODAndRangeOverJBODReassembleTheImage) {
  std::string jbod = makeSet("jbod", "100000 512 1079136", 3, "j1");
  std::string range = "id=outer|type=range|components=j1|rangeOffset=100|rangeSize=500000|custom=";
  RecordingInterface window;
  dt::ReaderPtr reader = buildReader({range, jbod}, jbod, &window);
  ASSERT_TRUE(reader);
  expectSameBytes(*reader);

  dt::ReaderPtr outer = buildReader({range, jbod}, range, &window);
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->size(), 500000u);
  std::vector<uint8_t> got(100500);
  ASSERT_TRUE(outer->read(99900, got.data(), got.size()));  // crosses both member joins
  EXPECT_TRUE(std::equal(got.begin(), got.end(), original_.begin() + 100000));
  EXPECT_TRUE(window.texts.empty());
}

struct StripeCase {
  const char* layout;
  int members;
  uint64_t block;
  uint64_t logicalBlock;
  size_t component;
  uint64_t componentOffset;
};

TEST(StripeArithmetic, LogicalBlocksLandOnTheirMembers) {
  const StripeCase cases[] = {
      {"raid0", 3, 65536, 4, 1, 65536},
      {"raid0", 3, 65536, 0, 0, 0},
      {"raid0", 3, 65536, 5, 2, 65536},
      {"raid5", 3, 512, 0, 0, 0},     // parity on 2
      {"raid5", 3, 512, 1, 1, 0},
      {"raid5", 3, 512, 2, 0, 512},   // stripe 1, parity on 1
      {"raid5", 3, 512, 3, 2, 512},
      {"raid5", 3, 512, 4, 1, 1024},  // stripe 2, parity on 0
      {"raid5", 3, 512, 5, 2, 1024},
      {"raid5", 3, 512, 6, 0, 1536},  // stripe 3 wraps: parity on 2 again
      {"raid5", 4, 512, 3, 0, 512},   // stripe 1 of four members, parity on 2
      {"raid5", 4, 512, 5, 3, 512},
  };
  for (const StripeCase& c : cases) {
    std::vector<std::shared_ptr<MemoryReader>> members;
    dt::ReaderList list;
    for (int i = 0; i < c.members; ++i) {
      members.push_back(std::make_shared<MemoryReader>(c.block * 16));
      list.push_back(members.back());
    }
    std::unique_ptr<dt::Reader> reader;
    if (std::string(c.layout) == "raid0") {
      auto raid = std::make_unique<dt::ReaderRAID0>();
      ASSERT_TRUE(raid->setComponents(list, c.block));
      EXPECT_EQ(raid->size(), c.members * c.block * 16);
      reader = std::move(raid);
    } else {
      auto raid = std::make_unique<dt::ReaderRAID5>();
      ASSERT_TRUE(raid->setComponents(list, c.block));
      EXPECT_EQ(raid->size(), (c.members - 1) * c.block * 16);
      reader = std::move(raid);
    }
    uint8_t bytes[3];
    ASSERT_TRUE(reader->read(c.logicalBlock * c.block + 5, bytes, 3));
    for (int i = 0; i < c.members; ++i) {
      const auto& calls = members[static_cast<size_t>(i)]->calls;
      if (static_cast<size_t>(i) != c.component) {
        EXPECT_TRUE(calls.empty()) << c.layout << " block " << c.logicalBlock << " touched member " << i;
        continue;
      }
      ASSERT_EQ(calls.size(), 1u) << c.layout << " block " << c.logicalBlock;
      EXPECT_EQ(calls[0].offset, c.componentOffset + 5) << c.layout << " block " << c.logicalBlock;
      EXPECT_EQ(calls[0].length, 3u);
    }
  }
}

TEST(StripeArithmetic, JBODSplitsAReadAtTheMemberJoin) {
  auto a = std::make_shared<MemoryReader>(100);
  auto b = std::make_shared<MemoryReader>(50);
  dt::ReaderJBOD jbod;
  ASSERT_TRUE(jbod.setComponents({a, b}));
  EXPECT_EQ(jbod.size(), 150u);
  uint8_t bytes[20];
  ASSERT_TRUE(jbod.read(90, bytes, 20));
  ASSERT_EQ(a->calls.size(), 1u);
  EXPECT_EQ(a->calls[0].offset, 90u);
  EXPECT_EQ(a->calls[0].length, 10u);
  ASSERT_EQ(b->calls.size(), 1u);
  EXPECT_EQ(b->calls[0].offset, 0u);
  EXPECT_EQ(b->calls[0].length, 10u);

  testutil::clearLog();
  EXPECT_FALSE(jbod.read(140, bytes, 11));
  EXPECT_EQ(testutil::logText(), "ReaderJBOD(23)\n");
}

class BuildErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::writeFile(dir.file("a"), std::vector<uint8_t>(4096, 1));
    testutil::writeFile(dir.file("b"), std::vector<uint8_t>(4096, 2));
    ASSERT_EQ(testutil::run("truncate -s 1G " + dir.file("gig")), 0);
  }
  testutil::TempDir dir;
};

TEST_F(BuildErrors, ShowTheInnermostFailureOnce) {
  const std::string a = dir.file("a");
  const std::string b = dir.file("b");
  const std::string missing = dir.file("missing");
  struct Case {
    std::vector<std::string> drivers;
    std::string description;
    std::string message;
  };
  const Case cases[] = {
      {{}, "id=d1|type=jbod|components=" + a + ",," + b, "Cannot initialize \n(empty component)"},
      {{}, "id=d1|type=jbod|components=" + a + ", \t", "Cannot initialize \n(empty component)"},
      {{}, "id=d1|type=raid0|blockSize=512|components=" + a + "," + missing,
       "Cannot initialize " + missing + "\n(invalid file: " + missing + ")"},
      {{"id=d1|type=jbod|components=d1|custom="}, "id=d1|type=jbod|components=d1|custom=",
       "Cannot initialize d1\n(invalid depth)"},
      {{}, "id=r1|type=range|components=" + a + "|rangeOffset=4096|rangeSize=1",
       "Cannot initialize r1\n(invalid offset/size)"},
      {{}, "id=r1|type=range|components=" + a + "|rangeOffset=1|rangeSize=18446744073709551615",
       "Cannot initialize r1\n(invalid offset/size)"},
      {{}, "id=r1|type=range|components=" + a + "," + b + "|rangeSize=1",
       "Cannot initialize r1\n(wrong number of components)"},
      {{}, "id=r5|type=raid5|blockSize=512|components=" + a, "Cannot initialize r5\n(wrong number of components)"},
      {{}, "id=r0|type=raid0|components=" + a + "," + b, "Cannot initialize r0\n(invalid block size)"},
      {{}, "id=x|type=tape", "Cannot initialize x\n(invalid type)"},
      {{}, "type=file|id=" + missing, "Cannot initialize " + missing + "\n(invalid file: " + missing + ")"},
  };
  for (const Case& c : cases) {
    RecordingInterface window;
    EXPECT_EQ(buildReader(c.drivers, c.description, &window), nullptr) << c.description;
    ASSERT_EQ(window.texts.size(), 1u) << c.description;
    EXPECT_EQ(window.texts[0], c.message);
    EXPECT_EQ(window.questions, 0);
  }
  testutil::clearLog();
  RecordingInterface window;
  buildReader({}, "id=r5|type=raid5|blockSize=512|components=" + a, &window);
  EXPECT_NE(testutil::logText().find("ReaderRAID5(19)"), std::string::npos);
}

TEST_F(BuildErrors, TenLevelsAreTheDeepestNesting) {
  // Each level is a range over the next; the image file at the bottom is a level too.
  for (int levels : {9, 10}) {
    std::vector<std::string> drivers;
    for (int i = 0; i < levels; ++i) {
      std::string component = i + 1 < levels ? "v" + std::to_string(i + 1) : dir.file("a");
      drivers.push_back("id=v" + std::to_string(i) + "|type=range|components=" + component +
                        "|rangeOffset=1|rangeSize=" + std::to_string(3000 + 2 * i) + "|custom=");
    }
    RecordingInterface window;
    dt::ReaderPtr reader = buildReader(drivers, drivers[0], &window);
    if (levels == 9) {
      ASSERT_TRUE(reader);
      EXPECT_EQ(reader->size(), 3000u);
      EXPECT_TRUE(window.texts.empty());
    } else {
      EXPECT_FALSE(reader);
      ASSERT_EQ(window.texts.size(), 1u);
      EXPECT_EQ(window.texts[0], "Cannot initialize " + dir.file("a") + "\n(invalid depth)");
    }
  }
}

TEST_F(BuildErrors, EmptyRangeAndPathsResolveWithoutAMessage) {
  RecordingInterface window;
  dt::ReaderPtr empty = buildReader(
      {}, "id=r|type=range|components=" + dir.file("gig") + "|rangeOffset=1048576|rangeSize=0", &window);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 0u);
  RecordingInterface refused;
  EXPECT_FALSE(buildReader(
      {}, "id=r|type=range|components=" + dir.file("gig") + "|rangeOffset=1073741825|rangeSize=0", &refused));
  ASSERT_EQ(refused.texts.size(), 1u);
  EXPECT_EQ(refused.texts[0], "Cannot initialize r\n(invalid offset/size)");

  // A Source argument is a driver id first, a path otherwise.
  const std::vector<std::string> drivers{"id=" + dir.file("b") + "|type=range|components=" + dir.file("a") +
                                         "|rangeOffset=0|rangeSize=10|custom="};
  dt::ReaderPtr driver = buildReader(drivers, sourceDescription(dir.file("b"), drivers), &window);
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->size(), 10u);
  dt::ReaderPtr file = buildReader(drivers, sourceDescription(dir.file("a"), drivers), &window);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), 4096u);
  EXPECT_TRUE(window.texts.empty());
  // No line can name a path holding the separator: it would be cut to another file's name.
  EXPECT_EQ(sourceDescription(dir.file("a") + "|b", drivers), "");
}

TEST_F(BuildErrors, WriterOpensImagesAndRefusesOtherTypes) {
  RecordingInterface window;
  dt::WriterPtr writer = buildWriter("type=file|id=" + dir.file("out.img"), &window);
  ASSERT_TRUE(writer);
  EXPECT_TRUE(writer->write(0, "abc", 3));
  EXPECT_EQ(testutil::readFile(dir.file("out.img")).size(), 3u);
  EXPECT_FALSE(buildWriter("id=v|type=raid0|components=a", &window));
  EXPECT_FALSE(buildWriter("type=partition|id=" + dir.file("no-such-device"), &window));
  ASSERT_EQ(window.texts.size(), 2u);
  EXPECT_EQ(window.texts[0], "Cannot initialize v\n(invalid type)");
  EXPECT_EQ(window.texts[1],
            "Cannot initialize " + dir.file("no-such-device") + "\n(invalid file: " + dir.file("no-such-device") + ")");
}

}  // namespace

// The files and devices a Source reads, as the checks before every write see
// them: through nested drivers, with the blanks people type after commas, and
// once for a driver that names itself.
TEST(SourcePaths, DownToTheFilesAtTheBottom) {
  const std::vector<std::string> drivers = {
      "id=set|type=raid5|components=/img/a, /img/b,\t/img/c",
      "id=outer|type=range|components= set ",
      "id=loop|type=jbod|components=loop, /img/d",
  };
  struct Case {
    std::string source;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"/dev/sdb", {"/dev/sdb"}},
      {"set", {"/img/c", "/img/b", "/img/a"}},
      {"outer", {"/img/c", "/img/b", "/img/a"}},
      {"loop", {"/img/d"}},
  };
  for (const Case& c : cases) EXPECT_EQ(sourcePaths(c.source, drivers), c.paths) << c.source;
}
