/*
 * Tests support code the tree uses: filling and recognising the "(unreadable)" pattern, the source
 * charset's codepage and its decoding to UTF-8, and buildMap's phases. buildMap runs with a
 * recording UI and a fake map maker, once through to the end and once with a Cancel during the
 * found-files phase.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "FakeMap.h"
#include "scan/ScanResults.h"
#include "support/TestUtil.h"
#include "tree/BuildMap.h"
#include "main/SourceCharset.h"
#include "tree/Unreadable.h"

using namespace faketree;

// fillUnreadable repeats the 12-character pattern and cuts it at the end of the buffer, so 30
// bytes give two copies and "(unrea"; isUnreadable accepts only such repeats, including a cut-off
// first copy, and rejects a changed letter, extra bytes or a shifted start.
TEST(TreeUnreadable, FillAndRecognise) {
  std::string thirty(30, '\0');
  tree::fillUnreadable(thirty.data(), thirty.size());
  EXPECT_EQ(thirty, "(unreadable)(unreadable)(unrea");
  EXPECT_TRUE(tree::isUnreadable(thirty.data(), thirty.size()));

  struct Case {
    std::string bytes;
    bool unreadable;
  };
  const Case cases[] = {
      {std::string(12, '\0'), false},
      {"(unreadable)", true},
      {"(unr", true},
      {"(unreadable)(unreadable)", true},
      {"(unreadable)(unreadablE)", false},
      {"(unreadable)X", false},
      {"unreadable)(", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tree::isUnreadable(c.bytes.data(), c.bytes.size()), c.unreadable) << c.bytes;
}

// The codepage comes from the digits after a "CP" prefix in any case: "CP1251x" gives 1251, and
// "Cp", "CP" or other names give 0; the name itself is stored as given, and the saved charset is
// put back afterwards.
TEST(TreeCharset, CodepageAndDecoding) {
  const std::string saved = sourceCharset();
  struct Case {
    const char* name;
    int codepage;
  };
  for (const Case& c : {Case{"CP437", 437}, Case{"cp866", 866}, Case{"Cp", 0}, Case{"CP", 0}, Case{"CP1251x", 1251},
                        Case{"UTF-8", 0}, Case{"SHIFT_JIS", 0}}) {
    setSourceCharset(c.name);
    EXPECT_EQ(sourceCodepage(), c.codepage) << c.name;
    EXPECT_EQ(sourceCharset(), c.name);
  }
  setSourceCharset("CP437");
  EXPECT_EQ(oemToUtf8(std::string("M\x81LLER.TXT")), "M\xC3\xBCLLER.TXT");
  setSourceCharset("UTF-8");
  // Only what comes before an invalid sequence is kept.
  EXPECT_EQ(oemToUtf8(std::string("ab\xFF" "cd")), "ab");
  EXPECT_EQ(oemToUtf8(std::string("\xFF" "cd")), "");
  setSourceCharset("NO-SUCH-CHARSET");
  // An unknown charset decodes to an empty string rather than failing.
  EXPECT_EQ(oemToUtf8(std::string("abc")), "");
  setSourceCharset(saved);

  EXPECT_EQ(utf16UnitToUtf8(0x41), "A");
  EXPECT_EQ(utf16UnitToUtf8(0x20AC), "\xE2\x82\xAC");
  // A lone surrogate half, high or low, gives an empty string.
  EXPECT_EQ(utf16UnitToUtf8(0xD83D), "");
  EXPECT_EQ(utf16UnitToUtf8(0xDE00), "");
}

namespace {
// Keeps every progress title, whether it comes from createProgress or from setText with
// kProgressTitle; cancelNextCheck makes the next check throw InterruptedException once and then
// clears itself.
class RecordingUi : public FrTreeInterface {
 public:
  int message(bool, const std::string&, bool, const char*) override { return 0; }
  std::shared_ptr<ProgressBoxIC> createProgress(const std::string& title) override {
    titles.push_back(title);
    return std::make_shared<Box>(*this);
  }
  std::vector<std::string> titles;
  bool cancelNextCheck = false;

 private:
  struct Box : ProgressBoxIC {
    explicit Box(RecordingUi& ui) : ui(ui) {}
    void check() override {
      if (ui.cancelNextCheck) {
        ui.cancelNextCheck = false;
        throw InterruptedException();
      }
    }
    void setText(uint64_t kind, const std::string& text) override {
      if (kind == kProgressTitle) ui.titles.push_back(text);
    }
    RecordingUi& ui;
  };
};

// Set by each create call; it points into the map buildMap returned last and is valid only while
// that map lives.
FakeMap* lastMap = nullptr;

// The root 100 lists only Sub (2); directory 3 is in no listing and is reached only through lost.
tree::MapMaker fakeMaker() {
  tree::MapMaker maker;
  maker.create = [](tree::MapBuildContext&) -> std::unique_ptr<tree::Map> {
    auto map = std::make_unique<FakeMap>(
        100, std::map<uint64_t, Dir>{{100, {tree::KEY_TOP, {{2, "Sub", true}}}}, {2, {100, {}}}, {3, {100, {}}}});
    map->lost = {3};
    lastMap = map.get();
    return map;
  };
  return maker;
}
}  // namespace

TEST(TreeBuildMap, PhasesAndCancellation) {
  ScanResults results;
  const VolumeParams params;
  RecordingUi ui;
  testutil::clearLog();
  // An empty maker for FAT makes buildMap return null and log a MapInterface line.
  tree::registerMapMaker(FsKind::FAT, tree::MapMaker{});
  EXPECT_EQ(tree::buildMap(FsKind::FAT, nullptr, params, results, false, ui), nullptr);
  EXPECT_NE(testutil::logText().find("MapInterface(16): "), std::string::npos);

  tree::registerMapMaker(FsKind::NTFS, fakeMaker());
  tree::MapHandle map = tree::buildMap(FsKind::NTFS, nullptr, params, results, false, ui);
  ASSERT_NE(map, nullptr);
  // Exactly three phases, in this order, each opened with its own progress title.
  EXPECT_EQ(ui.titles, (std::vector<std::string>{"Building Tree", "Analyzing Found Files", "Finishing Tree"}));
  EXPECT_FALSE(map->hasInterfaceCallback());
  EXPECT_NE(lastMap->findNode(tree::KEY_FOUND), nullptr);  // the lost directory 3 was placed
  EXPECT_EQ(lastMap->findNode(2)->State, Node::LINKS_CHECKED);

  // A Cancel while the found items are added ends only that phase.
  ui.cancelNextCheck = true;
  map = tree::buildMap(FsKind::NTFS, nullptr, params, results, false, ui);
  ASSERT_NE(map, nullptr);
  // No Found node, because the lost directory 3 was never placed; Sub is still linked and a map is
  // still returned.
  EXPECT_EQ(lastMap->findNode(tree::KEY_FOUND), nullptr);
  EXPECT_EQ(lastMap->findNode(2)->State, Node::LINKS_CHECKED);
  EXPECT_FALSE(map->hasInterfaceCallback());
}
