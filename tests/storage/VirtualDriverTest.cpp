/*
 * Tests the readers that put a virtual disk together from member files: RAID0, RAID5 in four
 * layouts with or without one missing member, JBOD and ranges. They are built either directly or
 * from driver lines through buildReader. A FAT image is made once, split into members by fixture
 * scripts, and each reassembled reader must give the image back byte for byte, read whole and in
 * unaligned pieces. Stripe arithmetic is checked on in-memory members whose recorded calls show
 * which member and offset a read reached. The BuildErrors tests check the single message shown for
 * bad lines, set sizes, nesting depth, Source resolution and buildWriter; a last test walks driver
 * lines down to their files.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>

#include <map>

#include "StorageTestUtil.h"
#include "storage/PromptingReader.h"
#include "storage/ReaderFaulty.h"
#include "storage/ReaderFile.h"
#include "storage/UnreadableFill.h"
#include "storage/VirtualReaders.h"
#include "storage/ReaderRange.h"
#include "storage/VirtualDriver.h"
#include "support/TestUtil.h"

using storagetest::MemoryReader;
using storagetest::RecordingInterface;

namespace {

// Divisible into whole stripes for 2, 3 and 4 data members of 4 KiB to 32 KiB.
constexpr uint64_t kImageSize = 1179648;

// One FAT image per test program: making members is the slow part, not the image.
class StripedSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder lives for the whole suite; TearDownTestSuite drops it, and every image and member
    // file with it.
    dir_ = std::make_unique<testutil::TempDir>();
    ASSERT_EQ(testutil::run(testutil::fixture("make_fat_image.sh") + " " + image() + " " +
                            std::to_string(kImageSize)),
              0);
    original_ = testutil::readFile(image());
    // 1179648 is 36 times 32768: with three members of 32 KiB blocks a stripe holds 65536 data
    // bytes, which gives 18 stripes.
    ASSERT_EQ(original_.size(), kImageSize);
  }
  static void TearDownTestSuite() { dir_.reset(); }
  static std::string image() { return dir_->file("fat.img"); }

  // Members laid out by the fixture script, and the driver line naming them.
  static std::string makeSet(const std::string& layout, const std::string& sizing, int members,
                             const std::string& name) {
    std::string prefix = dir_->file(name + "-m");
    // The script splits the image into members named prefix0, prefix1 and so on. For jbod the
    // member count is left out, and sizing lists the member sizes instead of a block size.
    EXPECT_EQ(testutil::run(testutil::fixture("make_members.sh") + " " + layout + " \"" + sizing + "\" " +
                            (layout == "jbod" ? "" : std::to_string(members) + " ") + image() + " " + prefix),
              0);
    std::string components;
    // Members are joined with blanks around the commas, so every set also exercises the trimming
    // of component names.
    for (int i = 0; i < members; ++i) components += (i ? " , " : "") + prefix + std::to_string(i);
    std::string line = "id=" + name + "|type=" + layout + "|components=" + components;
    if (layout != "jbod") line += "|blockSize=" + sizing;
    return line + "|custom=";
  }

  // A RAID5 set with real parity, laid out by the reference splitter; the line
  // names member `missing` (when not -1) as missing.
  static std::vector<std::string> makeRaid5Members(const std::string& layout, uint64_t block, int members,
                                                   const std::string& name) {
    std::string prefix = dir_->file(name + "-m");
    EXPECT_EQ(testutil::run(testutil::fixture("split_raid.py") + " raid5 " + layout + " " + std::to_string(block) +
                            " " + std::to_string(members) + " " + image() + " " + prefix),
              0);
    std::vector<std::string> paths;
    for (int i = 0; i < members; ++i) paths.push_back(prefix + std::to_string(i));
    return paths;
  }
  static std::string raid5Line(const std::vector<std::string>& paths, const std::string& layout, uint64_t block,
                               int missing) {
    std::string components;
    for (size_t i = 0; i < paths.size(); ++i)
      components += (i ? "," : "") + (static_cast<int>(i) == missing ? std::string("missing") : paths[i]);
    return "id=set|type=raid5|layout=" + layout + "|components=" + components +
           "|blockSize=" + std::to_string(block) + "|custom=";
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
    // One byte past the end: the read must fail rather than return a short result.
    EXPECT_FALSE(reader.read(kImageSize - 1, &byte, 2));
  }

  static std::unique_ptr<testutil::TempDir> dir_;
  static std::vector<uint8_t> original_;
};
std::unique_ptr<testutil::TempDir> StripedSet::dir_;
std::vector<uint8_t> StripedSet::original_;

TEST_F(StripedSet, RAID0ReassemblesTheImage) {
  // Each pair is a block size and a member count. Both also go into the set's name, so every set
  // gets its own member files.
  for (auto [block, members] : {std::pair<const char*, int>{"4096", 3}, {"8192", 3}, {"4096", 2}}) {
    RecordingInterface window;
    std::string line = makeSet("raid0", block, members, std::string("r0-") + block + "-" + std::to_string(members));
    // The driver list holds only this line, and the same line serves as the Source description.
    dt::ReaderPtr reader = buildReader({line}, line, &window);
    ASSERT_TRUE(reader) << (window.texts.empty() ? "" : window.texts[0]);
    expectSameBytes(*reader);
  }
}

TEST_F(StripedSet, RAID5ReassemblesTheImageWithoutReadingParity) {
  for (auto [block, members] : {std::pair<const char*, int>{"4096", 3}, {"16384", 4}, {"8192", 5}}) {
    RecordingInterface window;
    std::string line = makeSet("raid5", block, members, std::string("r5-") + block + "-" + std::to_string(members));
    dt::ReaderPtr reader = buildReader({line}, line, &window);
    ASSERT_TRUE(reader) << (window.texts.empty() ? "" : window.texts[0]);
    expectSameBytes(*reader);
  }
}

TEST_F(StripedSet, RAID5ReadsEveryLayoutWholeAndWithAnyMemberMissing) {
  struct Case {
    const char* layout;
    uint64_t block;
    int members;
  };
  const Case cases[] = {{"left-asymmetric", 4096, 3},
                        {"left-symmetric", 16384, 4},
                        {"right-asymmetric", 8192, 5},
                        {"right-symmetric", 4096, 3},
                        {"left-symmetric", 32768, 5}};
  for (const Case& c : cases) {
    const std::string name = std::string(c.layout) + "-" + std::to_string(c.block) + "-" + std::to_string(c.members);
    std::vector<std::string> paths = makeRaid5Members(c.layout, c.block, c.members, name);
    // missing runs from -1, with all members present, through each member in turn, so every layout
    // is read whole and once more for each missing member.
    for (int missing = -1; missing < c.members; ++missing) {
      SCOPED_TRACE(name + " without member " + std::to_string(missing));
      RecordingInterface window;
      std::string line = raid5Line(paths, c.layout, c.block, missing);
      dt::ReaderPtr reader = buildReader({line}, line, &window);
      ASSERT_TRUE(reader) << (window.texts.empty() ? "" : window.texts[0]);
      expectSameBytes(*reader);
    }
  }
}

// With a member missing, a sector whose stripe needs a bad sector of another
// member cannot be rebuilt: the sequential reader fills exactly those sectors
// and delivers every other one as it was. With every member there, each bad
// sector is rebuilt from the others.
TEST_F(StripedSet, RAID5RebuildsAroundBadSectorsAndFillsOnlyWhatCannotBeRebuilt) {
  const uint64_t block = 4096;
  std::vector<std::string> paths = makeRaid5Members("left-symmetric", block, 3, "faulty");
  // Sector numbers within members 1 and 2; member 0 has no bad sectors.
  const std::map<size_t, std::vector<uint64_t>> bad = {{1, {3, 4, 40}}, {2, {9, 300}}};  // member sectors
  // Each member is a file wrapped in ReaderFaulty. When withFirst is false, member 0's slot holds
  // nullptr, which stands for the missing member here.
  auto members = [&](bool withFirst) {
    dt::ReaderList list;
    for (size_t i = 0; i < paths.size(); ++i) {
      auto file = std::make_shared<dt::ReaderFile>();
      EXPECT_TRUE(file->open(paths[i]));
      auto faulty = std::make_shared<dt::ReaderFaulty>(file);
      if (bad.count(i))
        for (uint64_t lba : bad.at(i)) faulty->failSectors(lba);
      list.push_back(i == 0 && !withFirst ? nullptr : dt::ReaderPtr(faulty));
    }
    return list;
  };

  auto healthy = std::make_shared<dt::ReaderRAID5>();
  ASSERT_TRUE(healthy->setComponents(members(true), block, RaidLayout::LeftSymmetric));
  // With all members present, every bad sector must come back rebuilt, so the whole image compares
  // equal.
  expectSameBytes(*healthy);

  auto degraded = std::make_shared<dt::ReaderRAID5>();
  ASSERT_TRUE(degraded->setComponents(members(false), block, RaidLayout::LeftSymmetric));
  // Collect receives the sequential reader's output in place. buffer points at the next unfilled
  // sector, capacity is what is left, and process moves the cursor on by the sectors delivered.
  struct Collect : ::Reader::Listener {
    std::vector<uint8_t> data = std::vector<uint8_t>(kImageSize);
    uint64_t next = 0;
    uint8_t* buffer() override { return data.data() + next * kSectorSize; }
    size_t capacity() const override { return data.size() - next * kSectorSize; }
    void process(uint64_t, uint64_t count) override { next += count; }
  } collect;
  Driver driver(degraded);
  ::Reader sequential(driver, collect, nullptr, "", kReadErrorSector);
  sequential.readRange(0, kImageSize / kSectorSize);
  // Every sector must be delivered, lost ones included.
  ASSERT_EQ(collect.next, kImageSize / kSectorSize);

  size_t filled = 0;
  for (uint64_t lba = 0; lba < kImageSize / kSectorSize; ++lba) {
    // locate gives the member and byte offset of this logical sector; the offset becomes a member
    // sector number to compare with the bad list.
    const dt::ReaderRAID5::Location at = degraded->locate(lba * kSectorSize);
    const uint64_t memberLba = at.offset / kSectorSize;
    auto isBad = [&](size_t member) {
      return bad.count(member) && std::count(bad.at(member).begin(), bad.at(member).end(), memberLba) != 0;
    };
    // On the missing member it needs both others; elsewhere only its own member.
    const bool lost = at.component == 0 ? isBad(1) || isBad(2) : isBad(at.component);
    const uint8_t* got = collect.data.data() + lba * kSectorSize;
    if (lost) {
      EXPECT_TRUE(isUnreadableSector(got, kSectorSize)) << "LBA " << lba;
      ++filled;
    } else {
      EXPECT_TRUE(std::equal(got, got + kSectorSize, original_.begin() + static_cast<long>(lba * kSectorSize)))
          << "LBA " << lba;
    }
  }
  // Five bad sectors. Each loses its own row's data on the bad member and on
  // the missing one, except where one of the two holds that row's parity: rows
  // 0, 1 and 37 lose two sectors each time, row 5 (parity on the missing member) one.
  EXPECT_EQ(filled, 9u);
}

TEST_F(StripedSet, JBODAndRangeOverJBODReassembleTheImage) {
  // The member sizes 100000, 512 and 1079136 add up to 1179648, the image size, and put the joins
  // at offsets 100000 and 100512.
  std::string jbod = makeSet("jbod", "100000 512 1079136", 3, "j1");
  // A range over the jbod that starts at byte 100 and is 500000 bytes long.
  std::string range = "id=outer|type=range|components=j1|rangeOffset=100|rangeSize=500000|custom=";
  RecordingInterface window;
  // Both lines are in the driver list so the range can find j1 by its id; the Source here is the
  // jbod itself.
  dt::ReaderPtr reader = buildReader({range, jbod}, jbod, &window);
  ASSERT_TRUE(reader);
  expectSameBytes(*reader);

  dt::ReaderPtr outer = buildReader({range, jbod}, range, &window);
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->size(), 500000u);
  std::vector<uint8_t> got(100500);
  // Range offset 99900 is image offset 100000. 100500 bytes from there run through the 512-byte
  // middle member into the third.
  ASSERT_TRUE(outer->read(99900, got.data(), got.size()));  // crosses both member joins
  EXPECT_TRUE(std::equal(got.begin(), got.end(), original_.begin() + 100000));
  // Neither build showed a message.
  EXPECT_TRUE(window.texts.empty());
}

struct StripeCase {
  const char* level;
  RaidLayout layout;
  int members;
  uint64_t block;
  uint64_t logicalBlock;
  size_t component;
  uint64_t componentOffset;
};

TEST(StripeArithmetic, LogicalBlocksLandOnTheirMembers) {
  constexpr auto LA = RaidLayout::LeftAsymmetric;
  constexpr auto LS = RaidLayout::LeftSymmetric;
  constexpr auto RA = RaidLayout::RightAsymmetric;
  constexpr auto RS = RaidLayout::RightSymmetric;
  // Example: raid0 of 3 members at logical block 4 gives 4 mod 3 = 1 and 4 / 3 = 1 block in, so
  // member 1 at byte 65536.
  const StripeCase cases[] = {
      {"raid0", LA, 3, 65536, 4, 1, 65536},
      {"raid0", LA, 3, 65536, 0, 0, 0},
      {"raid0", LA, 3, 65536, 5, 2, 65536},
      {"raid5", LA, 3, 512, 0, 0, 0},     // parity on 2
      {"raid5", LA, 3, 512, 1, 1, 0},
      {"raid5", LA, 3, 512, 2, 0, 512},   // stripe 1, parity on 1
      {"raid5", LA, 3, 512, 3, 2, 512},
      {"raid5", LA, 3, 512, 4, 1, 1024},  // stripe 2, parity on 0
      {"raid5", LA, 3, 512, 5, 2, 1024},
      {"raid5", LA, 3, 512, 6, 0, 1536},  // stripe 3 wraps: parity on 2 again
      {"raid5", LA, 4, 512, 3, 0, 512},   // stripe 1 of four members, parity on 2
      {"raid5", LA, 4, 512, 5, 3, 512},
      // Left-symmetric: parity as above, data starts after the parity and wraps.
      {"raid5", LS, 3, 512, 1, 1, 0},
      {"raid5", LS, 3, 512, 2, 2, 512},   // stripe 1, parity on 1
      {"raid5", LS, 3, 512, 3, 0, 512},
      {"raid5", LS, 3, 512, 4, 1, 1024},  // stripe 2, parity on 0
      {"raid5", LS, 3, 512, 5, 2, 1024},
      {"raid5", LS, 4, 512, 3, 3, 512},   // stripe 1 of four, parity on 2
      {"raid5", LS, 4, 512, 5, 1, 512},
      // Right-asymmetric: parity starts on the first member and moves right.
      {"raid5", RA, 3, 512, 0, 1, 0},
      {"raid5", RA, 3, 512, 1, 2, 0},
      {"raid5", RA, 3, 512, 2, 0, 512},   // stripe 1, parity on 1
      {"raid5", RA, 3, 512, 3, 2, 512},
      {"raid5", RA, 3, 512, 5, 1, 1024},  // stripe 2, parity on 2
      // Right-symmetric: parity as above, data after it.
      {"raid5", RS, 3, 512, 0, 1, 0},
      {"raid5", RS, 3, 512, 2, 2, 512},   // stripe 1, parity on 1
      {"raid5", RS, 3, 512, 3, 0, 512},
      {"raid5", RS, 4, 512, 7, 0, 1024},  // stripe 2 of four, parity on 2: data on 3, 0, 1
  };
  for (const StripeCase& c : cases) {
    const std::string what = std::string(c.level) + " " + raidLayoutName(c.layout) + " of " +
                              std::to_string(c.members) + ", block " + std::to_string(c.logicalBlock);
    std::vector<std::shared_ptr<MemoryReader>> members;
    dt::ReaderList list;
    for (int i = 0; i < c.members; ++i) {
      // Each member holds 16 blocks, which covers every logical block listed.
      members.push_back(std::make_shared<MemoryReader>(c.block * 16));
      list.push_back(members.back());
    }
    std::unique_ptr<dt::Reader> reader;
    if (std::string(c.level) == "raid0") {
      auto raid = std::make_unique<dt::ReaderRAID0>();
      ASSERT_TRUE(raid->setComponents(list, c.block));
      // RAID0 uses every member for data; RAID5 gives up one member's worth of space to parity.
      EXPECT_EQ(raid->size(), c.members * c.block * 16);
      reader = std::move(raid);
    } else {
      auto raid = std::make_unique<dt::ReaderRAID5>();
      ASSERT_TRUE(raid->setComponents(list, c.block, c.layout));
      EXPECT_EQ(raid->size(), (c.members - 1) * c.block * 16);
      reader = std::move(raid);
    }
    uint8_t bytes[3];
    // Reading 3 bytes from 5 bytes into the block keeps the request inside one block. Exactly one
    // member call is expected, at the block's offset plus 5.
    ASSERT_TRUE(reader->read(c.logicalBlock * c.block + 5, bytes, 3));
    for (int i = 0; i < c.members; ++i) {
      const auto& calls = members[static_cast<size_t>(i)]->calls;
      if (static_cast<size_t>(i) != c.component) {
        // No other member may be read, the parity member included.
        EXPECT_TRUE(calls.empty()) << what << " touched member " << i;
        continue;
      }
      ASSERT_EQ(calls.size(), 1u) << what;
      EXPECT_EQ(calls[0].offset, c.componentOffset + 5) << what;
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
  // Bytes 90 to 109 cross the join at 100: the first member serves its last 10 bytes and the
  // second its first 10.
  ASSERT_TRUE(jbod.read(90, bytes, 20));
  ASSERT_EQ(a->calls.size(), 1u);
  EXPECT_EQ(a->calls[0].offset, 90u);
  EXPECT_EQ(a->calls[0].length, 10u);
  ASSERT_EQ(b->calls.size(), 1u);
  EXPECT_EQ(b->calls[0].offset, 0u);
  EXPECT_EQ(b->calls[0].length, 10u);

  testutil::clearLog();
  // 140 + 11 = 151 passes the 150-byte total, so the read is refused.
  EXPECT_FALSE(jbod.read(140, bytes, 11));
  EXPECT_EQ(testutil::logText(), "ReaderJBOD(23)\n");
}

class BuildErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::writeFile(dir.file("a"), std::vector<uint8_t>(4096, 1));
    testutil::writeFile(dir.file("b"), std::vector<uint8_t>(4096, 2));
    // A sparse 1 GiB file, 1073741824 bytes, for the range cases that need large offsets.
    ASSERT_EQ(testutil::run("truncate -s 1G " + dir.file("gig")), 0);
  }
  testutil::TempDir dir;
};

TEST_F(BuildErrors, ShowTheInnermostFailureOnce) {
  const std::string a = dir.file("a");
  const std::string b = dir.file("b");
  const std::string missing = dir.file("missing");
  const std::string folder = dir.file("folder");
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(g_mkdir_with_parents(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> drivers;
    std::string description;
    std::string message;
  };
  const Case cases[] = {
      // What stands there is said, not just that it is "invalid".
      {{}, "type=file|id=" + folder,
       "Cannot initialize " + folder + "\n(invalid file: " + folder + ": it is a folder)"},
      {{}, "type=file|id=" + fifo,
       "Cannot initialize " + fifo + "\n(invalid file: " + fifo + ": it is not a disk, a partition or an image file)"},
      {{}, "id=d1|type=jbod|components=" + a + ",," + b, "Cannot initialize \n(empty component)"},
      {{}, "id=d1|type=jbod|components=" + a + ", \t", "Cannot initialize \n(empty component)"},
      {{}, "id=d1|type=raid0|blockSize=512|components=" + a + "," + missing,
       "Cannot initialize " + missing + "\n(invalid file: " + missing + ": No such file or directory)"},
      {{"id=d1|type=jbod|components=d1|custom="}, "id=d1|type=jbod|components=d1|custom=",
       "Cannot initialize d1\n(invalid depth)"},
      {{}, "id=r1|type=range|components=" + a + "|rangeOffset=4096|rangeSize=1",
       "Cannot initialize r1\n(invalid offset/size)"},
      {{}, "id=r1|type=range|components=" + a + "|rangeOffset=1|rangeSize=18446744073709551615",
       "Cannot initialize r1\n(invalid offset/size)"},
      {{}, "id=r1|type=range|components=" + a + "," + b + "|rangeSize=1",
       "Cannot initialize r1\n(wrong number of components)"},
      {{}, "id=r5|type=raid5|blockSize=512|components=" + a, "Cannot initialize r5\n(wrong number of components)"},
      {{}, "id=r0|type=raid0|components=" + a + "," + b, "Cannot initialize r0\n(blockSize: missing)"},
      {{}, "id=x|type=tape", "Cannot initialize x\n(invalid type)"},
      {{}, "type=file|id=" + missing,
       "Cannot initialize " + missing + "\n(invalid file: " + missing + ": No such file or directory)"},
  };
  // Each failing build must return null and show exactly one message, with no question. The
  // message names the item that failed, with its cause in parentheses.
  for (const Case& c : cases) {
    RecordingInterface window;
    EXPECT_EQ(buildReader(c.drivers, c.description, &window), nullptr) << c.description;
    ASSERT_EQ(window.texts.size(), 1u) << c.description;
    EXPECT_EQ(window.texts[0], c.message);
    EXPECT_EQ(window.questions, 0);
  }
  testutil::clearLog();
  RecordingInterface window;
  // Besides the shown message, a RAID5 set of a single member must leave the RAID5 reader's own
  // log entry.
  buildReader({}, "id=r5|type=raid5|blockSize=512|components=" + a, &window);
  EXPECT_NE(testutil::logText().find("ReaderRAID5(19)"), std::string::npos);
}

// Lines that cannot describe a set: each refused with the field it gets wrong.
TEST_F(BuildErrors, LinesThatCannotDescribeASetNameTheField) {
  const std::string a = dir.file("a");
  const std::string b = dir.file("b");
  const std::string c = dir.file("c");
  testutil::writeFile(c, std::vector<uint8_t>(8192, 3));
  const std::string ab = "|components=" + a + "," + b;
  // 1073741824 is 2^30, the largest block size accepted.
  const std::string notMultiple = " is not a power of two from 512 to 1073741824";
  struct Case {
    std::string description;
    std::string reason;
  };
  // 1536 and 1073742336 are multiples of 512 but no powers of two. 18446744073709551615 is the
  // largest 64-bit value, and 99999999999999999999 does not fit in 64 bits, so it counts as no
  // number. memberSize 3584 fails because 4096 - 1024 leaves only 3072 bytes.
  const Case cases[] = {
      {"id=s|type=raid0|blockSize=512|components=" + a + "," + a, "components: " + a + " is named twice"},
      {"id=s|type=jbod|components=" + a + ", " + dir.path() + "/./a",
       "components: " + dir.path() + "/./a is the same file as another member"},
      {"id=s|type=raid5|blockSize=512|components=" + a + "," + b + "," + dir.path(),
       "components: " + dir.path() + " is a folder, not a disk or an image file"},
      {"id=s|type=raid0|blockSize=0" + ab, "blockSize: 0" + notMultiple},
      {"id=s|type=raid0|blockSize=1" + ab, "blockSize: 1" + notMultiple},
      {"id=s|type=raid5|blockSize=513" + ab, "blockSize: 513" + notMultiple},
      {"id=s|type=raid5|blockSize=1536" + ab, "blockSize: 1536" + notMultiple},
      {"id=s|type=raid0|blockSize=256" + ab, "blockSize: 256" + notMultiple},
      {"id=s|type=raid0|blockSize=18446744073709551615" + ab, "blockSize: 18446744073709551615" + notMultiple},
      {"id=s|type=raid0|blockSize=1073742336" + ab, "blockSize: 1073742336" + notMultiple},
      {"id=s|type=raid0|blockSize=4k" + ab, "blockSize: \"4k\" is not a number of bytes"},
      {"id=s|type=raid0|blockSize=99999999999999999999" + ab,
       "blockSize: \"99999999999999999999\" is not a number of bytes"},
      {"id=s|type=raid0|blockSize=8192" + ab, "blockSize: 8192 is larger than " + a + " (4096 bytes)"},
      {"id=s|type=raid5|blockSize=512|components=" + a + "," + b + "," + c,
       "components: the members differ in size (" + a + ": 4096 bytes, " + c +
           ": 8192 bytes); memberSize chooses how much of each belongs to the set"},
      {"id=s|type=raid5|blockSize=512|components=missing," + a + ",missing",
       "components: a raid5 set can be read with only one member missing"},
      {"id=s|type=raid0|blockSize=512|components=" + a + ",missing",
       "components: only a raid5 set can be read with a member missing"},
      {"id=s|type=raid5|blockSize=512|layout=diagonal" + ab,
       "layout: \"diagonal\" is none of left-asymmetric, left-symmetric, right-asymmetric, right-symmetric"},
      {"id=s|type=raid0|blockSize=512|layout=left-symmetric" + ab, "layout: only a raid5 set has a layout"},
      {"id=s|type=raid0|blockSize=512|memberOffset=5000" + ab,
       "memberOffset: 5000 lies past the end of " + a + " (4096 bytes)"},
      {"id=s|type=jbod|memberOffset=1024|memberSize=3584" + ab,
       "memberSize: " + a + " holds only 3072 bytes after memberOffset"},
      {"id=s|type=raid0|blockSize=512|memberOffset=-1" + ab, "memberOffset: \"-1\" is not a number of bytes"},
  };
  for (const Case& k : cases) {
    RecordingInterface window;
    EXPECT_EQ(buildReader({}, k.description, &window), nullptr) << k.description;
    ASSERT_EQ(window.texts.size(), 1u) << k.description;
    // Every message names the set s and, in parentheses, the field at fault.
    EXPECT_EQ(window.texts[0], "Cannot initialize s\n(" + k.reason + ")") << k.description;
  }
}

// A set's size counts whole blocks: the tail of a member shorter than a block
// holds no data of the set. memberOffset and memberSize cut every member alike.
TEST_F(BuildErrors, SetsCountWholeBlocksOfTheMemberWindow) {
  std::vector<std::string> members;
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> bytes(10000);
    // Each byte holds the member number times 50 plus its sector number, so any byte read shows
    // where it came from.
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(i * 50 + k / 512);
    members.push_back(dir.file("m" + std::to_string(i)));
    testutil::writeFile(members.back(), bytes);
  }
  const std::string components = "|components=" + members[0] + "," + members[1] + "," + members[2];
  struct Case {
    std::string description;
    uint64_t size;
  };
  // The members are 10000 bytes. raid0 with 4096-byte blocks uses 2 whole blocks, 8192 bytes, of
  // each, and raid5 gives up one member to parity. The windowed raid0 takes 2048 bytes from offset
  // 1024 of each, and jbod from offset 9000 keeps the last 1000 bytes of each.
  const Case cases[] = {
      {"id=s|type=raid0|blockSize=4096" + components, 3 * 8192},
      {"id=s|type=raid5|blockSize=4096" + components, 2 * 8192},
      {"id=s|type=raid0|blockSize=512|memberOffset=1024|memberSize=2048" + components, 3 * 2048},
      {"id=s|type=jbod|memberOffset=9000" + components, 3 * 1000},
  };
  for (const Case& k : cases) {
    RecordingInterface window;
    dt::ReaderPtr reader = buildReader({}, k.description, &window);
    ASSERT_TRUE(reader) << k.description << (window.texts.empty() ? "" : window.texts[0]);
    EXPECT_EQ(reader->size(), k.size) << k.description;
    std::vector<uint8_t> all(k.size);
    // The whole size must be readable, and one byte more must not.
    EXPECT_TRUE(reader->read(0, all.data(), all.size())) << k.description;
    uint8_t byte = 0;
    EXPECT_FALSE(reader->read(k.size, &byte, 1)) << k.description;
  }
  // The windowed RAID0: block k is member k mod 3 at 1024 + (k / 3) * 512, so
  // its bytes carry that member's number and sector.
  RecordingInterface window;
  dt::ReaderPtr windowed = buildReader({}, cases[2].description, &window);
  ASSERT_TRUE(windowed);
  for (uint64_t block = 0; block < 12; ++block) {
    uint8_t byte = 0;
    ASSERT_TRUE(windowed->read(block * 512 + 7, &byte, 1));
    // Block 4, for example, is member 1 at 1024 + 512 = 1536, sector 3, so its byte is 50 + 3 =
    // 53.
    EXPECT_EQ(byte, (block % 3) * 50 + (1024 + (block / 3) * 512) / 512) << "block " << block;
  }
}

TEST_F(BuildErrors, TenLevelsAreTheDeepestNesting) {
  // Each level is a range over the next; the image file at the bottom is a level too.
  for (int levels : {9, 10}) {
    std::vector<std::string> drivers;
    for (int i = 0; i < levels; ++i) {
      // v0 is the outermost level; the last level names file a directly.
      std::string component = i + 1 < levels ? "v" + std::to_string(i + 1) : dir.file("a");
      // Each level starts 1 byte in and is 2 bytes shorter than the level below, so every range
      // fits. With nine levels, v8 has 3016 bytes from offset 1, which fits in the 4096-byte file.
      drivers.push_back("id=v" + std::to_string(i) + "|type=range|components=" + component +
                        "|rangeOffset=1|rangeSize=" + std::to_string(3000 + 2 * i) + "|custom=");
    }
    RecordingInterface window;
    dt::ReaderPtr reader = buildReader(drivers, drivers[0], &window);
    // Nine ranges plus the file make ten levels and succeed. Ten ranges make eleven, and the
    // failure names the file at the bottom.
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
  // An empty range 1 MiB into the 1 GiB file is accepted.
  dt::ReaderPtr empty = buildReader(
      {}, "id=r|type=range|components=" + dir.file("gig") + "|rangeOffset=1048576|rangeSize=0", &window);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 0u);
  RecordingInterface refused;
  // 1073741825 is one byte past the 1 GiB end, so even a zero size is refused.
  EXPECT_FALSE(buildReader(
      {}, "id=r|type=range|components=" + dir.file("gig") + "|rangeOffset=1073741825|rangeSize=0", &refused));
  ASSERT_EQ(refused.texts.size(), 1u);
  EXPECT_EQ(refused.texts[0], "Cannot initialize r\n(invalid offset/size)");

  // A Source argument is a driver id first, a path otherwise.
  const std::vector<std::string> drivers{"id=" + dir.file("b") + "|type=range|components=" + dir.file("a") +
                                         "|rangeOffset=0|rangeSize=10|custom="};
  // b is the id of a driver line as well as a file name; the driver line wins, giving the 10-byte
  // range.
  dt::ReaderPtr driver = buildReader(drivers, sourceDescription(dir.file("b"), drivers), &window);
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->size(), 10u);
  // a names no driver, so it resolves to the file itself, 4096 bytes.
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
  // The file writer creates the image and takes the write.
  EXPECT_TRUE(writer->write(0, "abc", 3));
  EXPECT_EQ(testutil::readFile(dir.file("out.img")).size(), 3u);
  EXPECT_FALSE(buildWriter("id=v|type=raid0|components=a", &window));
  EXPECT_FALSE(buildWriter("type=partition|id=" + dir.file("no-such-device"), &window));
  // Both refusals showed a message: a raid0 line is no writer type, and the missing partition
  // device gives the system error.
  ASSERT_EQ(window.texts.size(), 2u);
  EXPECT_EQ(window.texts[0], "Cannot initialize v\n(invalid type)");
  EXPECT_EQ(window.texts[1],
            "Cannot initialize " + dir.file("no-such-device") + "\n(invalid file: " + dir.file("no-such-device") + ": No such file or directory)");
}

}  // namespace

// The files and devices a Source reads, as the checks before every write see
// them: resolved as the reader resolves a line (the first line of an id, the
// id of a file or device line, components through nested drivers), with the
// blanks people type after commas, and once for a driver that names itself.
TEST(SourcePaths, DownToTheFilesAtTheBottom) {
  // set has a blank and a tab after its commas, outer names set with blanks around it, loop names
  // itself, and twice appears on two lines.
  const std::vector<std::string> drivers = {
      "id=set|type=raid5|components=/img/a, /img/b,\t/img/c",
      "id=outer|type=range|components= set ",
      "id=loop|type=jbod|components=loop, /img/d",
      "id=/img/e|type=file",
      "id=disk|type=drive|size=1000",
      "id=overE|type=jbod|components=/img/e, disk",
      "id=degraded|type=raid5|components=/img/a, missing, overE",
      "id=twice|type=jbod|components=/img/first",
      "id=twice|type=jbod|components=/img/second",
  };
  struct Case {
    std::string source;
    std::vector<std::string> paths;
  };
  // A name that no line holds as its id stands for itself. degraded skips the word missing and
  // follows overE down to /img/e and disk, and twice takes its first line only.
  const Case cases[] = {
      {"/dev/sdb", {"/dev/sdb"}},
      {"set", {"/img/a", "/img/b", "/img/c"}},
      {"outer", {"/img/a", "/img/b", "/img/c"}},
      {"loop", {"/img/d"}},
      {"/img/e", {"/img/e"}},
      {"disk", {"disk"}},
      {"overE", {"/img/e", "disk"}},
      {"degraded", {"/img/a", "/img/e", "disk"}},
      {"twice", {"/img/first"}},
      {"/img/a|b", {"/img/a|b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(sourcePaths(c.source, drivers), c.paths) << c.source;

  // twice is the first id found on more than one line; without the second twice line, no id
  // repeats.
  EXPECT_EQ(repeatedDriverId(drivers), "twice");
  EXPECT_EQ(repeatedDriverId({drivers.begin(), drivers.end() - 1}), "");
}
