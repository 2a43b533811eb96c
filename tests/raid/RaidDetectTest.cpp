// The md superblock decoder over hand-written copies of each version, and the
// detection engine over members held in memory: superblocks that describe the
// members win, ones that do not leave the decision to the contents.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ondisk/md/MdSuperblock.h"
#include "raid/RaidDetect.h"
#include "raid/StructureChecks.h"
#include "storage/ReaderMemory.h"
#include "support/MdSuperblockBytes.h"
#include "support/TestUtil.h"

namespace {

constexpr uint64_t kMember = uint64_t{4} << 20;

std::vector<uint8_t> withCopy(const std::vector<uint8_t>& copy, uint64_t offset, uint64_t memberBytes) {
  std::vector<uint8_t> member(memberBytes, 0);
  std::copy(copy.begin(), copy.end(), member.begin() + offset);
  return member;
}

}  // namespace

TEST(MdSuperblock, EveryVersionDecodesOnlyWhereItBelongs) {
  struct Case {
    const char* version;
    uint64_t offset;
    bool old;
  };
  // 1.0: 8 KiB before the end on a 4 KiB boundary; 0.90: the last whole 64 KiB.
  const uint64_t memberBytes = kMember + 3 * 512;
  const Case cases[] = {{"1.1", 0, false},
                       {"1.2", 4096, false},
                       {"1.0", ((memberBytes / 512 - 16) & ~uint64_t{7}) * 512, false},
                       {"0.90", kMember - 65536, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    testutil::MdMember m;
    m.level = 5;
    m.layout = 3;
    m.chunkBytes = 131072;
    m.raidDisks = 4;
    m.role = 2;
    m.dataOffset = c.old ? 0 : 1 << 20;
    m.dataBytes = 2 << 20;
    m.superOffset = c.offset;
    m.events = 41;
    std::vector<uint8_t> bytes = c.old ? testutil::mdSuperblock090(m) : testutil::mdSuperblock1(m);
    const ConstArray view(bytes.data(), static_cast<uint32_t>(bytes.size()));
    const std::vector<uint64_t> places = ondisk::mdSuperblockOffsets(memberBytes);
    EXPECT_NE(std::find(places.begin(), places.end(), c.offset), places.end());

    auto sb = ondisk::decodeMdSuperblock(view, c.offset, memberBytes);
    ASSERT_TRUE(sb.has_value());
    EXPECT_EQ(ondisk::mdVersionText(*sb), c.version);
    EXPECT_TRUE(sb->checksumMatches);
    EXPECT_EQ(sb->level, 5);
    EXPECT_EQ(sb->layout, 3u);
    EXPECT_EQ(sb->chunkBytes, 131072u);
    EXPECT_EQ(sb->raidDisks, 4u);
    EXPECT_EQ(sb->role, 2);
    EXPECT_EQ(sb->dataOffsetBytes, m.dataOffset);
    EXPECT_EQ(sb->dataBytes, m.dataBytes);
    EXPECT_EQ(sb->events, 41u);

    // The same bytes elsewhere are some other layer's copy, not this member's.
    for (uint64_t other : places)
      if (other != c.offset) {
        EXPECT_FALSE(ondisk::decodeMdSuperblock(view, other, memberBytes)) << other;
      }
    // A changed byte no longer matches the checksum.
    bytes[c.old ? 64 * 4 : 76] ^= 1;
    sb = ondisk::decodeMdSuperblock(view, c.offset, memberBytes);
    ASSERT_TRUE(sb.has_value());
    EXPECT_FALSE(sb->checksumMatches);
    // Short buffers and other magics are nothing.
    EXPECT_FALSE(ondisk::decodeMdSuperblock(view.sub(0, 1024), c.offset, memberBytes));
    bytes[0] ^= 0xff;
    EXPECT_FALSE(ondisk::decodeMdSuperblock(view, c.offset, memberBytes));
  }
}

TEST(MdSuperblock, HostileFieldsAreRefusedNotFollowed) {
  testutil::MdMember m;
  m.superOffset = 4096;
  std::vector<uint8_t> bytes = testutil::mdSuperblock1(m);
  testutil::putLe(bytes, 220, 0xffffffff, 4);  // a roles table far past the copy
  EXPECT_FALSE(ondisk::decodeMdSuperblock(ConstArray(bytes.data(), 4096), 4096, kMember));
  bytes = testutil::mdSuperblock1(m);
  testutil::putLe(bytes, 128, UINT64_MAX, 8);  // a data offset no byte count holds
  EXPECT_FALSE(ondisk::decodeMdSuperblock(ConstArray(bytes.data(), 4096), 4096, kMember));
  bytes = testutil::mdSuperblock1(m);
  testutil::putLe(bytes, 160, 7, 4);  // a device number past the roles table: no role
  auto sb = ondisk::decodeMdSuperblock(ConstArray(bytes.data(), 4096), 4096, kMember);
  ASSERT_TRUE(sb.has_value());
  EXPECT_EQ(sb->role, -1);
}

TEST(RaidDetect, SuperblocksThatDescribeTheMembersWinAndOthersLeaveItToTheContents) {
  struct Case {
    const char* name;
    int32_t level;
    uint32_t raidDisks;  // the set's size in the superblocks
    size_t given;        // members given
    bool mixedSets;      // one member's superblock names another set
    bool usable;
    raid::RaidLevel expected;
  };
  const Case cases[] = {
      {"raid5 whole", 5, 3, 3, false, true, raid::RaidLevel::Raid5},
      {"raid5 one member absent", 5, 4, 3, false, true, raid::RaidLevel::Raid5},
      {"raid0", 0, 3, 3, false, true, raid::RaidLevel::Raid0},
      {"linear", -1, 3, 3, false, true, raid::RaidLevel::Jbod},
      {"raid0 one member absent", 0, 4, 3, false, false, raid::RaidLevel::Raid0},
      {"two sets", 5, 3, 3, true, false, raid::RaidLevel::Raid5},
      {"raid6", 6, 3, 3, false, false, raid::RaidLevel::Raid5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Members given in an order other than their roles: 2, 0, 1 (role 3 absent).
    const uint32_t roles[] = {2, 0, 1};
    std::vector<dt::ReaderPtr> members;
    for (size_t i = 0; i < c.given; ++i) {
      testutil::MdMember m;
      m.level = c.level;
      m.layout = 1;  // right-asymmetric
      m.raidDisks = c.raidDisks;
      m.role = roles[i];
      m.dataOffset = 1 << 20;
      m.dataBytes = 2 << 20;
      m.superOffset = 4096;
      if (c.mixedSets && i == 1) m.uuid = 0x33;
      members.push_back(std::make_shared<dt::ReaderMemory>(withCopy(testutil::mdSuperblock1(m), 4096, kMember)));
    }
    const raid::RaidDetection detection = raid::detectRaid(members);
    EXPECT_EQ(detection.superblocksUnusable, !c.usable);
    if (!c.usable) {
      // Blank contents hold no file system: nothing fits.
      EXPECT_EQ(detection.problem, raid::RaidDetectProblem::NothingFits);
      continue;
    }
    ASSERT_EQ(detection.problem, raid::RaidDetectProblem::None);
    ASSERT_EQ(detection.proposals.size(), 1u);
    const raid::RaidProposal& p = detection.proposals.front();
    EXPECT_EQ(p.level, c.expected);
    EXPECT_EQ(p.superblockVersion, "1.2");
    EXPECT_EQ(p.memberOffset, uint64_t{1} << 20);
    EXPECT_EQ(p.memberSize, uint64_t{2} << 20);
    std::vector<size_t> order = {1, 2, 0};
    if (c.raidDisks == 4) order.push_back(raid::kAbsentMember);
    EXPECT_EQ(p.order, order);
    const std::string components = c.raidDisks == 4 ? "components=b,c,a,missing" : "components=b,c,a";
    const std::string line = raid::raidDriverLine(p, "set", {"a", "b", "c"});
    EXPECT_NE(line.find(components), std::string::npos) << line;
    if (c.expected == raid::RaidLevel::Raid5) {
      EXPECT_EQ(p.layout, RaidLayout::RightAsymmetric);
      EXPECT_NE(line.find("type=raid5|layout=right-asymmetric|blockSize=65536|memberOffset=1048576|memberSize=2097152"),
                std::string::npos)
          << line;
    }
    if (c.expected == raid::RaidLevel::Jbod) {
      EXPECT_EQ(line.find("blockSize"), std::string::npos) << line;
    }
  }
}

TEST(RaidDetect, TooFewOrTooManyMembersAreSaidSo) {
  std::vector<dt::ReaderPtr> members = {std::make_shared<dt::ReaderMemory>(size_t{1} << 20)};
  EXPECT_EQ(raid::detectRaid(members).problem, raid::RaidDetectProblem::TooFewMembers);
  for (int i = 0; i < 6; ++i) members.push_back(std::make_shared<dt::ReaderMemory>(size_t{1} << 20));
  EXPECT_EQ(raid::detectRaid(members).problem, raid::RaidDetectProblem::TooManyMembers);
}

TEST(RaidDetect, TheReadBudgetBoundsWhatASearchReads) {
  // Six members of noise: every order and block size is tried, and all of
  // them together read no more than the budget.
  std::vector<std::shared_ptr<dt::ReaderMemory>> memories;
  std::vector<dt::ReaderPtr> members;
  uint32_t seed = 1;
  for (int i = 0; i < 6; ++i) {
    std::vector<uint8_t> bytes(size_t{8} << 20);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    memories.push_back(std::make_shared<dt::ReaderMemory>(std::move(bytes)));
    members.push_back(memories.back());
  }
  raid::RaidDetectLimits limits;
  limits.readBudget = uint64_t{1} << 20;
  EXPECT_EQ(raid::detectRaid(members, limits).problem, raid::RaidDetectProblem::NothingFits);
  uint64_t reads = 0;
  for (auto& memory : memories) reads += memory->reads();
  // Whole 64 KiB chunks: the budget divided into them.
  EXPECT_LE(reads, (uint64_t{1} << 20) / 65536);
}

// Found by the fuzzer: a FAT12 boot sector whose total sectors give a cluster
// count no FAT has. Reading its FAT entries had no width to go by and threw
// past the detection; it is a broken link of that arrangement instead.
TEST(RaidStructures, ABootSectorWhoseClusterCountFitsNoFatIsABrokenLink) {
  dt::ReaderMemory set(
      testutil::readFile(std::string(TOLVEX_SOURCE_DIR) + "/fuzz/seeds/fuzz_raid_structures/crash-fat-without-type"));
  raid::StructureTally tally;
  EXPECT_NO_THROW(tally = raid::checkStructures(set));
  EXPECT_EQ(tally.kind, FsKind::FAT);
  EXPECT_GT(tally.failed, 0u);
}

