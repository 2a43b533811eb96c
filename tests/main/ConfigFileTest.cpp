/*
 * Checks the key: value configuration reader: parseConfigText on strings, readConfigFile and the
 * record readers on files, the record split, the path of the file beside the executable, and
 * whole-file reading and writing. Each case that fails compares the log with its exact text, which
 * clearLog resets before every call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "main/ConfigFile.h"
#include "support/TestUtil.h"

namespace {

// The comment character passed to the single-store readers; the record readers in these tests use
// '#'.
constexpr char kBackquote = '`';
using Pairs = std::map<std::string, std::string>;

struct SyntaxCase {
  const char* name;
  std::string text;
  bool ok;
  Pairs expected;  // besides "Program Path", which the program sets before reading
  std::string log;
};

TEST(ConfigFile, LineSyntax) {
  // Keys and values are trimmed, a value may be empty, only the first colon splits, and \r, \n or
  // \r\n each end a line.
  const std::vector<SyntaxCase> cases = {
      {"blanks around key and value", "  Program Name  :   Tolvex  Pro \t\n", true,
       {{"Program Name", "Tolvex  Pro"}}, ""},
      {"empty value", "Quit Text:\nDesktop:\t \nLocale: de", true,
       {{"Quit Text", ""}, {"Desktop", ""}, {"Locale", "de"}}, ""},
      {"comments", "` whole line\n`\n   ` indented\nA: 1 ` after value\nB:2`x\n", true, {{"A", "1"}, {"B", "2"}},
       ""},
      {"colons in value", "Help IDs: main:index.html, scan:scan.html#deep\n", true,
       {{"Help IDs", "main:index.html, scan:scan.html#deep"}}, ""},
      {"carriage returns end lines", "A: 1\r\nB: 2\rC: 3", true, {{"A", "1"}, {"B", "2"}, {"C", "3"}}, ""},
      {"nothing but white space", " \t\r\n\n", true, {}, ""},
      {"duplicate key stops at the second line", "Locale: de\nX: 1\nLocale: fr ` again\nY: 2\n", false,
       {{"Locale", "de"}, {"X", "1"}}, "Config(90): Locale fr\nConfig(158): Locale fr\nConfig(172)\n"},
      {"line without colon logs the rest of the file", "A: 1\nbroken line\nB: 2\n", false, {{"A", "1"}},
       "Config(149): broken line\nB: 2\n\nConfig(172)\n"},
      {"comment character before the colon", "A ` b: c\n", false, {}, "Config(149): A ` b: c\n\nConfig(172)\n"},
      {"program path cannot be changed", "Program Path: /tmp\nZ: 1\n", false, {},
       "Config(90): Program Path /tmp\nConfig(158): Program Path /tmp\nConfig(172)\n"},
  };
  for (const SyntaxCase& c : cases) {
    SCOPED_TRACE(c.name);
    Config store;
    // Set before parsing as the program does, so a later "Program Path" line counts as a duplicate
    // and is refused.
    store.set("Program Path", "/opt/tvx", true);
    testutil::clearLog();
    // Parsing stops at the first bad line and keeps the pairs read before it, so in the duplicate
    // row Y is never stored.
    EXPECT_EQ(parseConfigText(store, c.text, kBackquote), c.ok);
    Pairs expected = c.expected;
    expected.emplace("Program Path", "/opt/tvx");
    EXPECT_EQ(store.values(), expected);
    EXPECT_EQ(testutil::logText(), c.log);
  }
}

TEST(ConfigFile, ReaderAddsFileLinesToTheLog) {
  testutil::TempDir dir;
  Config store;
  testutil::clearLog();
  // A missing file returns false and logs only its path.
  EXPECT_FALSE(readConfigFile(store, dir.file("missing.cfg"), kBackquote));
  EXPECT_EQ(testutil::logText(), "Config(193): " + dir.file("missing.cfg") + "\n");

  testutil::writeText(dir.file("Tolvex.cfg"), "Program Name: Tolvex\nno colon here");
  testutil::clearLog();
  EXPECT_FALSE(readConfigFile(store, dir.file("Tolvex.cfg"), kBackquote));
  // The parser's log lines come first, then one line from the reader; the pair before the bad line
  // stays in store.
  EXPECT_EQ(testutil::logText(), "Config(149): no colon here\nConfig(172)\nConfig(197)\n");
  EXPECT_EQ(store.getString("Program Name"), "Tolvex");

  // A later read into the same store adds its pairs to what the store already holds.
  testutil::writeText(dir.file("good.cfg"), "Update URL: http://example.invalid/feed\n");
  EXPECT_TRUE(readConfigFile(store, dir.file("good.cfg"), kBackquote));
  EXPECT_EQ(store.getString("Update URL"), "http://example.invalid/feed");
}

TEST(ConfigFile, WhatStandsInTheFilesPlaceIsReadSafely) {
  testutil::TempDir dir;
  // A byte order mark before the first key is skipped, not taken as part of it.
  testutil::writeText(dir.file("bom.cfg"), "\xEF\xBB\xBFUpdate URL: none\nProgram Name: Tolvex\n");
  Config withMark;
  EXPECT_TRUE(readConfigFile(withMark, dir.file("bom.cfg"), kBackquote));
  EXPECT_EQ(withMark.getString("Update URL"), "none");
  EXPECT_EQ(withMark.getString("Program Name"), "Tolvex");
  std::vector<Config> records;
  testutil::writeText(dir.file("bom.files"), "\xEF\xBB\xBFType: jpeg\nPattern: x\n");
  // The byte order mark is skipped by the records reader too.
  EXPECT_TRUE(readRecordsFile(records, dir.file("bom.files"), "Type", '#'));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].getString("Type"), "jpeg");

  // A FIFO nobody writes to would block the start for ever, /dev/zero would
  // never end: each is refused at once, as a missing file is.
  ASSERT_EQ(mkfifo(dir.file("fifo.cfg").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", dir.file("zero.cfg").c_str()), 0);
  for (const char* name : {"fifo.cfg", "zero.cfg"}) {
    Config store;
    EXPECT_FALSE(readConfigFile(store, dir.file(name), kBackquote)) << name;
    EXPECT_FALSE(readRecordsFile(records, dir.file(name), "Type", '#')) << name;
    EXPECT_TRUE(records.empty()) << name;
  }
}

TEST(ConfigFile, RecordsSplitAtRecordKey) {
  std::vector<Config> records;
  // Lines before the first record key go into the first record, as "early" does, and lines
  // starting with '#' are skipped.
  ASSERT_TRUE(parseRecordsText(records, "early: 0\nType: A\nx: 1\n# note\nType: B\ny: 2\n", "Type", '#'));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].values(), (Pairs{{"early", "0"}, {"Type", "A"}, {"x", "1"}}));
  EXPECT_EQ(records[1].values(), (Pairs{{"Type", "B"}, {"y", "2"}}));

  testutil::TempDir dir;
  testutil::writeText(dir.file("cbr.files"), "Type: A\nx: 1\nType: B\ny: 2\ny: 3\nType: C\n");
  testutil::clearLog();
  // The repeated y inside record B stops reading, so record C is never started.
  EXPECT_FALSE(readRecordsFile(records, dir.file("cbr.files"), "Type", '#'));
  // The record that was open when reading stopped is kept with what it had.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].values(), (Pairs{{"Type", "B"}, {"y", "2"}}));
  EXPECT_EQ(testutil::logText(), "Config(127): y 3\nConfig(158): y 3\nConfig(183)\nConfig(212)\n");

  testutil::clearLog();
  EXPECT_FALSE(readRecordsFile(records, dir.file("absent"), "Type", '#'));
  // A missing file also leaves records empty.
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(testutil::logText(), "Config(208): " + dir.file("absent") + "\n");
}

TEST(ConfigFile, PathBesideTheExecutable) {
  // Only the last extension is replaced with .cfg, or .cfg is added when there is none; a dot in
  // the folder name is not taken as one. A bare name gets a "./" folder.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/opt/tvx/Tolvex", "/opt/tvx/Tolvex.cfg"},
      {"/opt/tvx/Tolvex.bin", "/opt/tvx/Tolvex.cfg"},
      {"dir.d/Tolvex.x.y", "dir.d/Tolvex.x.cfg"},
      {"Tolvex", "./Tolvex.cfg"},
      {"/Tolvex", "/Tolvex.cfg"},
  };
  for (const auto& [argv0, expected] : cases) EXPECT_EQ(configFilePath(argv0), expected) << argv0;
}

TEST(ConfigFile, WholeFileReplacesContent) {
  testutil::TempDir dir;
  const std::string path = dir.file("data.bin");
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(writeWholeFile(path, bytes));
  // Writing "short" over 200000 bytes must leave just "short", so the file is cut, not overwritten
  // in place.
  ASSERT_TRUE(writeWholeFile(path, "short"));
  std::string back;
  ASSERT_TRUE(readWholeFile(path, back));
  EXPECT_EQ(back, "short");
  // Reading a folder fails, and so does writing into a folder that does not exist.
  EXPECT_FALSE(readWholeFile(dir.path(), back));
  EXPECT_FALSE(writeWholeFile(dir.file("no/such/dir"), "x"));
}

}  // namespace
