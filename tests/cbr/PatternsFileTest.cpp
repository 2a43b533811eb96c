/*
 * Tests the loading of pattern records. The shipped data/cbr.files is checked against the
 * registered file modules. Records built from text through buildPatterns are checked for their
 * keys and defaults. Bad records and an unreadable file are checked by their exception text and
 * the lines they log. build() parses record text and resolves module names against a registry each
 * test fills itself, so the test decides which names are known.
 */
#include "cbr/PatternsFile.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <stdexcept>

#include "TestModules.h"
#include "main/ConfigFile.h"
#include "support/TestUtil.h"

namespace {

using namespace std::string_literals;

TEST(PatternsFile, ShippedFileLetsEveryModuleMeasureAndKeepsOneRecordPerStreamType) {
  cbr::ModuleRegistry registry;
  cbr::registerFileModules(registry);
  std::vector<cbr::Pattern> patterns = cbr::loadPatternsFile(TOLVEX_SOURCE_DIR "/data/cbr.files", registry);
  // Every module the program carries measures at least one signature.
  for (const char* name : {"arj", "asf", "bmp", "crw", "dbx", "flac", "gif", "jpeg", "lzh", "mkv", "mov", "mp3", "mpeg",
                           "mts", "mxf", "ogg", "ole", "png", "rar", "raf", "riff", "text", "tiff", "wmf", "x3f",
                           "zip"}) {
    SCOPED_TRACE(name);
    const cbr::FileModulePtr module = registry.find(name);
    ASSERT_TRUE(module);
    // A module counts as covered when some record names it as its analyze module.
    EXPECT_TRUE(std::any_of(patterns.begin(), patterns.end(),
                            [&](const cbr::Pattern& p) { return p.analyzeModule == module; }));
  }
  // The scan skips a measured stream for the last record of its type only, so
  // each stream type must have exactly one.
  for (const char* stream : {"mp3", "mpeg", "mts", "mxf"}) {
    EXPECT_EQ(std::count_if(patterns.begin(), patterns.end(), [&](const cbr::Pattern& p) { return p.type == stream; }), 1)
        << stream;
  }
  // A record with neither signature nor test would take every sector.
  for (const cbr::Pattern& p : patterns) EXPECT_TRUE(p.signatureLength > 0 || p.scanModule) << p.type;
  // The one record left to the signature alone: PDF, until it has a module.
  EXPECT_EQ(std::count_if(patterns.begin(), patterns.end(), [](const cbr::Pattern& p) { return !p.analyzeModule; }), 1);
}

std::vector<cbr::Pattern> build(const std::string& text, const cbr::ModuleRegistry& registry) {
  std::vector<Config> records;
  // The record text in these tests starts each record with the Type key passed here; a parse
  // failure is reported without stopping, and buildPatterns still runs on what was parsed.
  EXPECT_TRUE(parseRecordsText(records, text, "Type", '#'));
  return cbr::buildPatterns(records, registry);
}

TEST(PatternsFile, RecordKeysAndDefaults) {
  cbr::ModuleRegistry registry;
  // One module registered under two names, so record b's scan and analyze fields must both equal
  // the same pointer.
  auto module = std::make_shared<testcbr::LengthModule>();
  registry.add("strm", module);
  registry.add("strm2", module);
  std::vector<cbr::Pattern> patterns = build(
      "Type: a\nPattern: \\xFF\\xD8\\xFF\nPattern Offset: 0\n"
      "Type: b\nPattern Offset: 40\nScan File Module: strm\nAnalyze File Module: strm2\nMax Size: 5000000000\n"
      "Type: c\nPattern: ab\nPattern Offset: 510\n",
      registry);
  ASSERT_EQ(patterns.size(), 3u);
  EXPECT_EQ(patterns[0].signature, "\xFF\xD8\xFF");
  // Record a has no Max Size key, so the default of 100000000 applies.
  EXPECT_EQ(patterns[0].maxSize, 100000000u);
  // Without a signature the offset means nothing and stays 0.
  EXPECT_EQ(patterns[1].offset, 0);
  EXPECT_EQ(patterns[1].signatureLength, 0);
  EXPECT_EQ(patterns[1].scanModule, module);
  EXPECT_EQ(patterns[1].analyzeModule, module);
  // A Max Size above 32 bits is kept whole.
  EXPECT_EQ(patterns[1].maxSize, 5000000000u);
  EXPECT_EQ(patterns[2].offset, 510);
  // An offset of 510 plus a 2-byte signature ends exactly at 512, the sector's end, and is
  // accepted.
  EXPECT_EQ(patterns[2].signatureLength, 2);
}

TEST(PatternsFile, BadRecordsThrowWithTheirModuleLine) {
  struct Case {
    std::string text;
    std::string error;
    std::string logLine;
  };
  // The first three cases would put the signature past the 512-byte sector: 511 + 2 = 513, a start
  // before the sector, and the largest 32-bit int. The 65-byte signature is one over the 64 that
  // the last check of this test accepts.
  const std::vector<Case> cases = {
      {"Type: a\nPattern: ab\nPattern Offset: 511\n", "Patterns(58)", ""},
      // A negative offset would compare bytes before the sector.
      {"Type: a\nPattern: ab\nPattern Offset: -1\n", "Patterns(58)", ""},
      {"Type: a\nPattern: ab\nPattern Offset: 2147483647\n", "Patterns(58)", ""},
      {"Type: a\nPattern: " + std::string(65, 'x') + "\n", "Patterns(58)", ""},
      {"Type: a\nPattern: \\q\n", "CString(86)", ""},
      {"Type: ok\nPattern: x\nType: a\nScan File Module: nothing\n", "PatternsFile(38)", "PatternsFile(37): nothing\n"},
      {"Type: a\nAnalyze File Module: jpeg\n", "PatternsFile(47)", "PatternsFile(46): jpeg\n"},
  };
  // The registry is empty, so every module name in the cases is unknown, jpeg included.
  cbr::ModuleRegistry registry;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared for each case, so the search below sees only this record's log lines.
    testutil::clearLog();
    try {
      build(c.text, registry);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    if (!c.logLine.empty()) {
      EXPECT_NE(testutil::logText().find(c.logLine), std::string::npos) << testutil::logText();
    }
  }
  // 64 bytes ending exactly at the sector end are fine.
  EXPECT_EQ(build("Type: a\nPattern: " + std::string(64, 'x') + "\nPattern Offset: 448\n", registry)[0].offset, 448);
}

TEST(PatternsFile, UnreadableFileThrows) {
  testutil::TempDir dir;
  cbr::ModuleRegistry registry;
  testutil::clearLog();
  try {
    cbr::loadPatternsFile(dir.file("missing.files"), registry);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "PatternsFile(17)");
  }
  // The missing path is logged under code 16 before the code 17 exception is thrown.
  EXPECT_NE(testutil::logText().find("PatternsFile(16): " + dir.file("missing.files") + "\n"), std::string::npos);
}

}  // namespace
