/*
 * Checks the rescue map text format, the in-memory block map and the map file on disk. parseMap
 * turns text into a MapText: a status line, then contiguous blocks. It reports each refusal as an
 * error kind and the line where it happened. formatMap writes text that parseMap reads back
 * unchanged. BlockMap keeps runs of one state over a fixed extent. loadMapFile and saveMapFile
 * join both to a file, checked against the Source size.
 */
#include "clone/RescueMap.h"

#include <gtest/gtest.h>

#include "clone/BlockMap.h"
#include "clone/MapFile.h"
#include "support/TestUtil.h"

namespace {

using rescue::Block;
using rescue::MapError;
using rescue::MapText;

// The example map of the format's public description, heading reworded.
const char kDocumentedExample[] =
    "# Mapfile. Created by some rescue program\n"
    "# Command line: rescue -d -c18 /dev/fd0 fdimage mapfile\n"
    "# Start time:   2015-07-21 09:37:44\n"
    "# Current time: 2015-07-21 09:38:19\n"
    "# Copying non-tried blocks... Pass 1 (forwards)\n"
    "# current_pos  current_status  current_pass\n"
    "0x00120000     ?               1\n"
    "#      pos        size  status\n"
    "0x00000000  0x00117000  +\n"
    "0x00117000  0x00000200  -\n"
    "0x00117200  0x00001000  /\n"
    "0x00118200  0x00007E00  *\n"
    "0x00120000  0x00048000  ?\n";

// Hands back the parsed MapText even when parsing fails, so callers that check errors take the
// ParseResult through the optional pointer.
MapText parsed(const std::string& text, rescue::ParseResult* result = nullptr) {
  MapText map;
  rescue::ParseResult r = rescue::parseMap(text.data(), text.size(), map);
  if (result) *result = r;
  return map;
}

TEST(RescueMap, ReadsTheDocumentedExampleAndEveryIntegerForm) {
  struct Case {
    const char* name;
    std::string text;
    MapText expected;
  };
  // In the integer-forms case, 01000 is octal 512 and 0X600 is 1536. The blocks therefore run
  // 0..1024, 1024..1536 and 1536..2048, and a missing pass reads as 0.
  const Case cases[] = {
      {"documented example", kDocumentedExample,
       MapText{0x120000, '?', 1,
               {{0, 0x117000, '+'}, {0x117000, 0x200, '-'}, {0x117200, 0x1000, '/'}, {0x118200, 0x7E00, '*'},
                {0x120000, 0x48000, '?'}}}},
      // Hand-edited maps may use decimal, octal (leading 0) and upper-case hexadecimal.
      {"integer forms, no pass", "1024 *\n0 1024 +\n1024 01000 -\n0X600 0x200 ?\n",
       MapText{1024, '*', 0, {{0, 1024, '+'}, {1024, 512, '-'}, {1536, 512, '?'}}}},
      {"CR LF lines, blank lines, empty block dropped", "0 + 3\r\n\r\n0 0 ?\r\n0 512 +\r\n",
       MapText{0, '+', 3, {{0, 512, '+'}}}},
      {"status line only", "# nothing copied yet\n0 ? 1\n", MapText{0, '?', 1, {}}},
      {"another program's phases", "0x200 F 1\n0 0x400 +\n", MapText{0x200, 'F', 1, {{0, 0x400, '+'}}}},
  };
  // Each case must match as a whole MapText and also report success; the line is printed only to
  // locate a failure.
  for (const Case& c : cases) {
    rescue::ParseResult result;
    EXPECT_EQ(parsed(c.text, &result), c.expected) << c.name;
    EXPECT_TRUE(result.ok()) << c.name << " line " << result.line;
  }
}

TEST(RescueMap, RefusesWhatTheFormatDoesNotAllowAndSaysWhere) {
  struct Case {
    std::string text;
    MapError error;
    size_t line;
  };
  const Case cases[] = {
      {"", MapError::NoStatusLine, 0},
      {"# only comments\n#\n", MapError::NoStatusLine, 2},
      {"0 ?\n0 512 +\n1024 512 -\n", MapError::NotContiguous, 3},
      {"0 ?\n512 512 +\n0 512 -\n", MapError::NotContiguous, 3},  // overlapping
      {"0 X\n", MapError::BadStatus, 1},
      {"0 ??\n", MapError::BadStatus, 1},
      {"0 ?\n0 512 F\n", MapError::BadStatus, 2},  // a phase, not a block state
      {"0 ? 1 2\n", MapError::WrongFieldCount, 1},
      {"0\n", MapError::WrongFieldCount, 1},
      {"0 ?\n0 512\n", MapError::WrongFieldCount, 2},
      {"0 ?\n0 512 + junk\n", MapError::WrongFieldCount, 2},
      {" # not at the line start\n", MapError::WrongFieldCount, 1},
      {"-1 ?\n", MapError::BadNumber, 1},
      {"0x ?\n", MapError::BadNumber, 1},
      {"08 ?\n", MapError::BadNumber, 1},
      {"1e3 ?\n", MapError::BadNumber, 1},
      {"512u ?\n", MapError::BadNumber, 1},
      {"18446744073709551616 ?\n", MapError::BadNumber, 1},
      {"0 ? 4294967296\n", MapError::BadNumber, 1},
      {"0 ?\n0xFFFFFFFFFFFFFE00 0x400 +\n", MapError::PastEnd, 2},
  };
  for (const Case& c : cases) {
    rescue::ParseResult result;
    parsed(c.text, &result);
    EXPECT_EQ(result.error, c.error) << c.text;
    EXPECT_EQ(result.line, c.line) << c.text;
  }
}

TEST(RescueMap, WrittenMapReadsBackTheSame) {
  // Runs right up to the top of the 64-bit range without wrapping. 512 + 0xFFFFFFFFFFFFEE00 ends
  // at 0xFFFFFFFFFFFFF000, and the last block ends at 0xFFFFFFFFFFFFF800.
  MapText map{0xFFFFFFFFFFFFF000ull, '/', 2, {{0, 512, '+'}, {512, 0xFFFFFFFFFFFFEE00ull, '-'}, {0xFFFFFFFFFFFFF000ull, 0x800, '?'}}};
  const std::string text = rescue::formatMap(map, {"heading one", "Finished"});
  // rfind from 0 returning 0 means the text starts with this prefix. Each heading gets "# ", and
  // block fields are padded to at least eight hex digits.
  EXPECT_EQ(text.rfind("# heading one\n# Finished\n# current_pos  current_status  current_pass\n"
                       "0xFFFFFFFFFFFFF000     /               2\n#      pos        size  status\n"
                       "0x00000000  0x00000200  +\n",
                       0),
            0u)
      << text;
  EXPECT_EQ(parsed(text), map);
  map.currentPass = 0;
  // A pass of 0 with no headings must round-trip as well.
  EXPECT_EQ(parsed(rescue::formatMap(map, {})), map);
}

TEST(BlockMap, StretchesSplitAndJoinAndCountWhatBecameFinished) {
  rescue::BlockMap map(10 * 512);
  // set returns the bytes that newly became '+' or '-'; runs already in either state and '*' or
  // '?' runs count nothing.
  EXPECT_EQ(map.set(2 * 512, 4 * 512, '+'), 2u * 512);
  EXPECT_EQ(map.set(3 * 512, 5 * 512, '-'), 1u * 512);  // sector 3 was finished already
  EXPECT_EQ(map.set(8 * 512, 99 * 512, '*'), 0u);       // cut at the extent, not finished
  EXPECT_EQ(map.set(5 * 512, 8 * 512, '?'), 0u);        // joins the non-tried run before
  EXPECT_EQ(map.blocks(), (std::vector<Block>{{0, 1024, '?'}, {1024, 512, '+'}, {1536, 1024, '-'},
                                              {2560, 1536, '?'}, {4096, 1024, '*'}}));
  // Setting a run to its neighbours' state leaves one run.
  map.set(1024, 2560, '?');
  EXPECT_EQ(map.blocks(), (std::vector<Block>{{0, 4096, '?'}, {4096, 1024, '*'}}));

  uint64_t start = 0;
  uint64_t end = 0;
  // find clips the matching run to the asked range: the '?' run 0..4096 asked over 1000..3000
  // yields exactly 1000..3000.
  ASSERT_TRUE(map.find('?', 1000, 3000, start, end));
  EXPECT_EQ(start, 1000u);
  EXPECT_EQ(end, 3000u);
  ASSERT_TRUE(map.find('*', 0, 99999, start, end));
  EXPECT_EQ(start, 4096u);
  EXPECT_EQ(end, 5120u);
  EXPECT_FALSE(map.find('*', 0, 4096, start, end));
  EXPECT_FALSE(map.find('+', 0, 5120, start, end));
  // Counted from 512 to the end of the '?' run at 4096: 4096 - 512 = 3584.
  EXPECT_EQ(map.bytes('?', 512, 5120), 3584u);

  // Six sectors (3072 bytes) do not fit the five-sector extent, so the whole assignment is
  // refused.
  EXPECT_FALSE(map.assign({{0, 6 * 512, '+'}}, 5 * 512));
  EXPECT_EQ(map.extent(), 5120u);  // unchanged by the refused assignment
  // Blocks covering part of the extent are accepted, and the uncovered bytes read as '?'.
  ASSERT_TRUE(map.assign({{1024, 512, '-'}}, 4 * 512));
  EXPECT_EQ(map.blocks(), (std::vector<Block>{{0, 1024, '?'}, {1024, 512, '-'}, {1536, 512, '?'}}));
}

TEST(MapFile, SavedStateLoadsBackAndBadMapsAreRefusedWithTheirReason) {
  testutil::TempDir dir;
  const std::string path = dir.file("rescue.map");
  rescue::MapState state;
  std::string error;
  // A file that does not exist is Missing, not Failed, so a fresh rescue can start.
  EXPECT_EQ(rescue::loadMapFile(path, 8192, state, error), rescue::LoadStatus::Missing);

  state.blocks = rescue::BlockMap(8192);
  state.blocks.set(0, 4096, '+');
  state.blocks.set(4096, 4608, '-');
  state.currentPos = 4608;
  state.currentStatus = '/';
  state.currentPass = 1;
  // Files beside the map whose names a fixed pending name could take are someone's own.
  testutil::writeText(path + ".new", "notes");
  testutil::writeText(path + ".tmp", "notes");
  // Saving must leave the unrelated .new and .tmp files untouched and add no file of its own.
  ASSERT_TRUE(rescue::saveMapFile(path, state, rescue::MapHeader{"tests", "clone a b", 0}, error)) << error;
  rescue::MapState loaded;
  ASSERT_EQ(rescue::loadMapFile(path, 8192, loaded, error), rescue::LoadStatus::Loaded) << error;
  EXPECT_EQ(loaded.blocks.blocks(), state.blocks.blocks());
  EXPECT_EQ(loaded.currentPos, 4608u);
  EXPECT_EQ(loaded.currentStatus, '/');
  EXPECT_EQ(testutil::capture("cat '" + path + ".new' '" + path + ".tmp'"), "notesnotes");
  EXPECT_EQ(testutil::capture("ls '" + dir.path() + "'"), "rescue.map\nrescue.map.new\nrescue.map.tmp\n");
  // A longer Source: the rest is simply not tried yet.
  ASSERT_EQ(rescue::loadMapFile(path, 16384, loaded, error), rescue::LoadStatus::Loaded);
  // Before this load the blocks end with 4608..8192 '?'. Loading against 16384 bytes joins the new
  // tail to that run: 16384 - 4608 = 11776 bytes.
  EXPECT_EQ(loaded.blocks.blocks().back(), (Block{4608, 16384 - 4608, '?'}));

  struct Case {
    std::string text;
    uint64_t extent;
    std::string message;
  };
  // A non-sector block and an oversized map get their own messages; syntax errors carry the line
  // and reason from the parser.
  const Case cases[] = {
      {"0 ?\n0 512 +\n512 100 -\n", 8192, "The map file " + path + " has blocks that are not whole sectors of 512 bytes."},
      {"0 ?\n0 8192 +\n", 4096,
       "The map file " + path + " describes 8192 bytes, more than the Source holds (4096 bytes)."},
      {"0 ?\n0 512 +\n1024 512 -\n", 8192,
       path + " is not a map file (line 3: the blocks do not follow each other)."},
      {"\x7f" "ELF binary", 8192, path + " is not a map file (line 1: not a number)."},
  };
  for (const Case& c : cases) {
    testutil::writeText(path, c.text);
    rescue::MapState kept;
    // 77 marks the state, so a refused load is seen to write nothing into it.
    kept.currentPos = 77;
    EXPECT_EQ(rescue::loadMapFile(path, c.extent, kept, error), rescue::LoadStatus::Failed) << c.text;
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(kept.currentPos, 77u);  // nothing taken from a refused map
  }
  // A directory cannot be read as text, so the message names no line.
  EXPECT_EQ(rescue::loadMapFile(dir.path(), 8192, loaded, error), rescue::LoadStatus::Failed);
  EXPECT_EQ(error, dir.path() + " is not a map file.");
}

}  // namespace
