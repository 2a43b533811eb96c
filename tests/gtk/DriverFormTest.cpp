// The driver editor's fields: the id a new driver gets, what the form
// refuses before anything is opened, the line OK builds and the fields a
// stored line or a detected set fills.
#include <gtest/gtest.h>

#include "gtk/drives/DriverDetect.h"
#include "gtk/drives/DriverForm.h"
#include "storage/VirtualDriver.h"
#include "support/TestUtil.h"

namespace {

using gtk::DriverForm;

// newDriverId looks for an id key anywhere in each stored line, even after type as in the first
// line; it returns "driverN" with the smallest unused N. With driver1, driver2 and driver4 taken,
// it returns driver3.
TEST(DriverForm, NewIdsTakeTheFirstFreeNumber) {
  EXPECT_EQ(gtk::newDriverId({}), "driver1");
  EXPECT_EQ(gtk::newDriverId({"type=drive|id=driver1", "id=driver2|type=jbod", "id=driver4|type=raid0"}), "driver3");
  // "driver10" does not take the place of "driver1".
  EXPECT_EQ(gtk::newDriverId({"id=driver10|type=jbod"}), "driver1");
  // With driver1 through driver99 all taken the result is empty, so no number above 99 is ever
  // handed out.
  std::vector<std::string> all;
  for (int i = 1; i <= 99; ++i) all.push_back("id=driver" + std::to_string(i) + "|type=jbod");
  EXPECT_EQ(gtk::newDriverId(all), "");
}

TEST(DriverForm, FormChecks) {
  const std::vector<std::string> drivers = {"id=driver1|type=jbod|components=a|custom=",
                                            "id=driver2|type=raid0|components=a|blockSize=512|custom="};
  // Every case gets components "a, b", and each numeric field stays text, so a case can feed in a
  // negative number or a word.
  auto form = [](std::string id, size_t type, std::string offset = "0", std::string size = "0",
                 std::string block = "0", std::string memberOffset = "0", std::string memberSize = "0") {
    DriverForm f;
    f.id = std::move(id);
    f.typeIndex = type;
    f.components = "a, b";
    f.offset = std::move(offset);
    f.size = std::move(size);
    f.blockSize = std::move(block);
    f.memberOffset = std::move(memberOffset);
    f.memberSize = std::move(memberSize);
    return f;
  };
  struct Case {
    DriverForm form;
    const char* originalId;
    int field;
    const char* message;  // part of it; empty when the form passes
  };
  // The type indexes are those the stored-line test reads back: 0 range, 1 jbod, 2 raid0, 3 raid5.
  // A field of 0 and an empty message mean the form passes, as the first case does for a new raid5
  // driver3 with a 65536 block size.
  const Case cases[] = {
      {form("driver3", 3, "0", "0", "65536"), "", 0, ""},
      {form("", 0), "", gtk::kFieldId, "Type an ID"},
      {form("  ", 0), "", gtk::kFieldId, "Type an ID"},
      {form("a|b", 0), "", gtk::kFieldId, "cannot contain"},
      {form("a=b", 0), "", gtk::kFieldId, "cannot contain"},
      {form("a,b", 0), "", gtk::kFieldId, "cannot contain"},
      {form(" x", 0), "", gtk::kFieldId, "blank"},
      // A new driver may not take another's id; an edit may keep its own.
      {form("driver2", 1), "", gtk::kFieldId, "exists already"},
      {form("driver2", 2, "0", "0", "512"), "driver2", 0, ""},
      {form("driver1", 2, "0", "0", "512"), "driver2", gtk::kFieldId, "exists already"},
      // Only the fields of the chosen type are read.
      {form("r", 0, "-1", "5"), "", gtk::kFieldOffset, "Offset cannot be negative"},
      {form("r", 0, "0", "lots"), "", gtk::kFieldSize, "Size must be a whole number"},
      {form("r", 1, "-1", "lots", "-3"), "", 0, ""},
      {form("r", 3, "0", "0", "-512"), "", gtk::kFieldBlockSize, "Block Size cannot be negative"},
      {form("r", 1, "0", "0", "0", "-1"), "", gtk::kFieldMemberOffset, "Member Offset cannot be negative"},
      {form("r", 2, "0", "0", "512", "0", "1.5"), "", gtk::kFieldMemberSize, "Member Size must be a whole"},
      {form("r", 0, "0", "0", "0", "-1", "x"), "", 0, ""},
  };
  for (const Case& c : cases) {
    // originalId is the id of the driver being edited and is empty for a new one. Editing driver2
    // may keep driver2 but cannot rename it to driver1.
    const gtk::DriverFormError error = gtk::checkDriverForm(c.form, drivers, c.originalId);
    SCOPED_TRACE(c.form.id + " " + c.message);
    // A passing form is checked only by its empty message; the field it reports is not compared.
    if (*c.message == 0) {
      EXPECT_EQ(error.message, "");
      continue;
    }
    // Only a fragment of the refusal is matched, so the text around it may change without breaking
    // the case.
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    EXPECT_EQ(error.field, c.field);
  }
}

TEST(DriverForm, DescriptionLineAndTheListAsItWillBe) {
  DriverForm raid;
  raid.id = "set";
  raid.typeIndex = 3;
  raid.components = "/m0, /m1, /m2";
  raid.blockSize = " 65536";
  raid.offset = "junk";
  // The line holds only the fields of the chosen type, always in the same order. The blank before
  // 65536 is trimmed, unreadable "junk" is written as rangeOffset=0, and raid5 gets
  // layout=left-asymmetric, the layout at index 0.
  const std::string line = gtk::driverDescription(raid);
  EXPECT_EQ(line,
            "id=set|type=raid5|components=/m0, /m1, /m2|rangeOffset=0|rangeSize=0|blockSize=65536|memberOffset=0|"
            "memberSize=0|layout=left-asymmetric");
  EXPECT_EQ(gtk::driverTypeIndex(line), 3u);
  // A line with no type key reads back as index 0.
  EXPECT_EQ(gtk::driverTypeIndex("id=x"), 0u);

  const std::vector<std::string> drivers = {"id=a|type=jbod|components=x|custom=", "id=set|type=raid0|custom="};
  // The stored line whose id matches, "set", is replaced at its own place. Here that is position
  // 1.
  EXPECT_EQ(gtk::driversWith(drivers, line), (std::vector<std::string>{drivers[0], line}));
  const std::string renamed = "id=other|type=jbod|components=set";
  // No stored line has the id "other", so the line is appended at the end. Its components=set does
  // not count as a match.
  EXPECT_EQ(gtk::driversWith(drivers, renamed), (std::vector<std::string>{drivers[0], drivers[1], renamed}));
}

TEST(DriverForm, StoredLinesFillTheFormAndComeBack) {
  struct Case {
    const char* stored;
    size_t typeIndex;
    size_t layoutIndex;
    const char* components;
    const char* line;  // what OK writes back unchanged
  };
  // The keys size and custom are dropped when a line is rewritten. A range line stops at
  // blockSize, jbod and raid0 lines have no layout, and only raid5 lines carry one. The indexes
  // read back are left-symmetric 1 and right-symmetric 3, and an absent layout reads as 0.
  const Case cases[] = {
      {"id=s|type=raid5|components=a, missing, c|blockSize=65536|layout=right-symmetric|memberOffset=1048576|"
       "memberSize=2097152|size=4|custom=",
       3, 3, "a, missing, c",
       "id=s|type=raid5|components=a, missing, c|rangeOffset=0|rangeSize=0|blockSize=65536|memberOffset=1048576|"
       "memberSize=2097152|layout=right-symmetric"},
      // A line from before layouts keeps reading the way it did.
      {"id=old|type=raid5|components=a,b,c|blockSize=512", 3, 0, "a,b,c",
       "id=old|type=raid5|components=a,b,c|rangeOffset=0|rangeSize=0|blockSize=512|memberOffset=0|memberSize=0|"
       "layout=left-asymmetric"},
      {"id=s|type=raid5|components=a,b|blockSize=512|layout=left-symmetric", 3, 1, "a,b",
       "id=s|type=raid5|components=a,b|rangeOffset=0|rangeSize=0|blockSize=512|memberOffset=0|memberSize=0|"
       "layout=left-symmetric"},
      {"id=z|type=raid0|components=a,b|blockSize=4096|memberOffset=8192", 2, 0, "a,b",
       "id=z|type=raid0|components=a,b|rangeOffset=0|rangeSize=0|blockSize=4096|memberOffset=8192|memberSize=0"},
      {"id=j|type=jbod|components=a,b|memberSize=1024", 1, 0, "a,b",
       "id=j|type=jbod|components=a,b|rangeOffset=0|rangeSize=0|blockSize=0|memberOffset=0|memberSize=1024"},
      {"id=r|type=range|components=a|rangeOffset=512|rangeSize=1024", 0, 0, "a",
       "id=r|type=range|components=a|rangeOffset=512|rangeSize=1024|blockSize=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const DriverForm form = gtk::driverFormOf(c.stored);
    EXPECT_EQ(form.typeIndex, c.typeIndex);
    EXPECT_EQ(form.layoutIndex, c.layoutIndex);
    EXPECT_EQ(form.components, c.components);
    // The round trip is what OK would store: an unchanged form rewrites the stored line in this
    // fixed order.
    EXPECT_EQ(gtk::driverDescription(form), c.line);
  }
}

TEST(DriverForm, EveryTypesLineIsOneTheBuildTakes) {
  // A layout or member window left over from another type must not make
  // the line one the build refuses.
  testutil::TempDir dir;
  // Each member file is 8192 bytes. A memberOffset of 2048 leaves 6144 usable bytes per member,
  // which is where the sizes below come from.
  testutil::writeText(dir.file("a"), std::string(8192, 'a'));
  testutil::writeText(dir.file("b"), std::string(8192, 'b'));
  testutil::writeText(dir.file("c"), std::string(8192, 'c'));
  for (size_t type = 0; type < gtk::driverTypes().size(); ++type) {
    DriverForm form;
    form.id = "t";
    form.typeIndex = type;
    // Range takes its one component, and the other types take all three files.
    form.components = type == 0 ? dir.file("a") : dir.file("a") + ", " + dir.file("b") + ", " + dir.file("c");
    form.size = "4096";
    form.blockSize = "1024";
    form.memberOffset = "2048";
    form.layoutIndex = 2;
    const std::string line = gtk::driverDescription(form);
    SCOPED_TRACE(line);
    // buildReader is given an empty driver list and returns null when it refuses the line, so a
    // non-null reader means the build accepted it.
    const dt::ReaderPtr reader = buildReader({}, line, nullptr);
    ASSERT_NE(reader, nullptr);
    // Range gives size=4096. Jbod and raid0 each give 3 × 6144 = 18432. Raid5 gives 2 × 6144 =
    // 12288, one member's worth fewer than raid0.
    const uint64_t sizes[] = {4096, 3 * 6144, 3 * 6144, 2 * 6144};
    EXPECT_EQ(reader->size(), sizes[type]);
  }
  // Marked missing, a RAID5 member keeps its place in the order.
  DriverForm degraded = gtk::driverFormOf("id=d|type=raid5|blockSize=1024|layout=right-asymmetric");
  // kMissingMember stands in for the second of three members, between a and c.
  degraded.components = dir.file("a") + ", " + kMissingMember + ", " + dir.file("c");
  EXPECT_NE(buildReader({}, gtk::driverDescription(degraded), nullptr), nullptr);
}

TEST(DriverForm, DetectLooksAtTheComponentsGiven) {
  // Components are split at commas and trimmed, and both blank entries and the word missing are
  // left out.
  EXPECT_EQ(gtk::detectMembers("a, missing, ,b ,c"), (std::vector<std::string>{"a", "b", "c"}));
  struct Case {
    std::vector<std::string> members;
    const char* problem;  // part of it; empty when they may be looked at
  };
  // detectMembersProblem asks for at least two members and refuses a name given twice; an empty
  // problem means detection may go ahead.
  const Case cases[] = {
      {{"a", "b"}, ""},
      {{}, "at least two members"},
      {{"a"}, "at least two members"},
      {{"a", "b", "a"}, "a is named twice"},
  };
  for (const Case& c : cases) {
    const std::string problem = gtk::detectMembersProblem(c.members);
    if (*c.problem == 0)
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

TEST(DriverForm, AProposalFillsTheForm) {
  using raid::RaidLevel;
  auto proposal = [](RaidLevel level, RaidLayout layout, std::vector<size_t> order, uint64_t block,
                     uint64_t memberOffset = 0, uint64_t memberSize = 0) {
    raid::RaidProposal p;
    p.level = level;
    p.layout = layout;
    p.order = std::move(order);
    p.blockSize = block;
    p.memberOffset = memberOffset;
    p.memberSize = memberSize;
    return p;
  };
  struct Case {
    raid::RaidProposal proposal;
    size_t typeIndex;
    size_t layoutIndex;
    const char* components;
    const char* blockSize;
    const char* memberOffset;
    const char* memberSize;
  };
  // order indexes into names, so {2, 0, 1} gives "/c, /a, /b" and kAbsentMember becomes "missing".
  // Raid5 maps to type 3, Raid0 to 2 and Jbod to 1. LeftSymmetric maps to layout 1, RightSymmetric
  // to 3. The numbers are written as decimal text.
  const Case cases[] = {
      {proposal(RaidLevel::Raid5, RaidLayout::LeftSymmetric, {2, 0, 1}, 65536), 3, 1, "/c, /a, /b", "65536", "0",
       "0"},
      {proposal(RaidLevel::Raid5, RaidLayout::RightSymmetric, {1, raid::kAbsentMember, 0}, 524288, 1048576, 8388608),
       3, 3, "/b, missing, /a", "524288", "1048576", "8388608"},
      // A layout means nothing to RAID0: the one chosen before goes back to the default.
      {proposal(RaidLevel::Raid0, RaidLayout::RightAsymmetric, {1, 0}, 4096), 2, 0, "/b, /a", "4096", "0", "0"},
      {proposal(RaidLevel::Jbod, RaidLayout::LeftAsymmetric, {0, 2, 1}, 0, 4096), 1, 0, "/a, /c, /b", "0", "4096",
       "0"},
  };
  const std::vector<std::string> names = {"/a", "/b", "/c"};
  for (const Case& c : cases) {
    // The form starts as a range driver with its own offset, size and layout, and with layoutIndex
    // 2. applyProposal has to overwrite the type, layout, components and numbers from that state.
    DriverForm form = gtk::driverFormOf("id=mine|type=range|components=x|rangeOffset=512|rangeSize=1024|"
                                        "layout=right-symmetric");
    form.layoutIndex = 2;
    gtk::applyProposal(form, c.proposal, names);
    SCOPED_TRACE(c.components);
    EXPECT_EQ(form.typeIndex, c.typeIndex);
    EXPECT_EQ(form.layoutIndex, c.layoutIndex);
    EXPECT_EQ(form.components, c.components);
    EXPECT_EQ(form.blockSize, c.blockSize);
    EXPECT_EQ(form.memberOffset, c.memberOffset);
    EXPECT_EQ(form.memberSize, c.memberSize);
    // What the person typed and the detection does not decide stays.
    EXPECT_EQ(form.id, "mine");
    EXPECT_EQ(form.offset, "512");
    EXPECT_EQ(form.size, "1024");
  }
}

TEST(DriverForm, TheDetectionIsToldWithItsConfidenceAndNotes) {
  raid::RaidDetection detection;
  raid::RaidProposal best;
  best.level = raid::RaidLevel::Raid5;
  best.layout = RaidLayout::RightAsymmetric;
  best.order = {1, raid::kAbsentMember, 0};
  best.blockSize = 65536;
  best.structures.kind = FsKind::FAT;
  best.structures.fatType = FatType::FAT32;
  best.structures.passed = 38;
  best.structures.failed = 2;
  // 0.874 is reported as "87%". 38 passed and 2 failed give "38 of 40 links line up". The order
  // {1, absent, 0} is shown as "/b, (missing), /a".
  best.confidence = 0.874;
  detection.proposals = {best};
  detection.sizesDiffer = true;
  const std::string text = gtk::detectionReport(detection, {"/a", "/b"});
  for (const char* part : {"RAID5, layout right-asymmetric, block size 65536 bytes",
                           "members in order: /b, (missing), /a", "Confidence: 87%", "38 of 40 links line up",
                           "differ in size"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  // With no superblock version and superblocksUnusable left unset, the report has no superblock
  // note.
  EXPECT_EQ(text.find("md superblocks were found"), std::string::npos);

  best.superblockVersion = "1.2";
  detection.proposals = {best};
  detection.superblocksUnusable = true;
  detection.sizesDiffer = false;
  const std::string fromSuperblocks = gtk::detectionReport(detection, {"/a", "/b"});
  // With version 1.2 set and superblocksUnusable true, the report names the version and carries
  // the "were found" note. sizesDiffer is now false, so the size note is gone.
  EXPECT_NE(fromSuperblocks.find("md superblocks, version 1.2"), std::string::npos) << fromSuperblocks;
  EXPECT_NE(fromSuperblocks.find("md superblocks were found"), std::string::npos) << fromSuperblocks;
  EXPECT_EQ(fromSuperblocks.find("differ in size"), std::string::npos) << fromSuperblocks;

  // Each detection problem has its own wording, and only a fragment of each is checked.
  EXPECT_NE(gtk::detectionProblemText(raid::RaidDetectProblem::NothingFits).find("cannot be told"),
            std::string::npos);
  EXPECT_NE(gtk::detectionProblemText(raid::RaidDetectProblem::TooManyMembers).find("six members"),
            std::string::npos);
}

TEST(DriverForm, AnEditedDriverThatNamesItselfFailsItsBuild) {
  // Built from the list as it will be, the loop shows; built from the old
  // list, the old definition would have hidden it.
  testutil::TempDir dir;
  testutil::writeText(dir.file("m"), std::string(4096, 'x'));
  const std::vector<std::string> drivers = {"id=loop|type=jbod|components=" + dir.file("m") + "|custom="};
  // The edited line names its own id as its only component.
  const std::string edited = "id=loop|type=jbod|components=loop";
  // Against the old list, the component loop resolves to the stored definition over file m, so the
  // build succeeds.
  EXPECT_NE(buildReader(drivers, edited, nullptr), nullptr);
  // Once the edit replaces the stored line, loop refers to itself and buildReader returns null.
  EXPECT_EQ(buildReader(gtk::driversWith(drivers, edited), edited, nullptr), nullptr);
}

}  // namespace
