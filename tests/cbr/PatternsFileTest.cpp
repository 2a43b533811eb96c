#include "cbr/PatternsFile.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "TestModules.h"
#include "main/ConfigFile.h"
#include "support/TestUtil.h"

namespace {

using namespace std::string_literals;

struct Expected {
  std::string type;
  int32_t offset;
  std::string signature;
  uint64_t maxSize;
};

TEST(PatternsFile, ShippedFileGivesTheSignatureRecords) {
  cbr::ModuleRegistry registry;
  cbr::registerFileModules(registry);
  std::vector<cbr::Pattern> patterns = cbr::loadPatternsFile(TOLVEX_SOURCE_DIR "/data/cbr.files", registry);
  const std::vector<Expected> expected = {
      {"jpeg", 0, "\xFF\xD8\xFF", 30000000},
      {"png", 0, "\x89PNG\r\n\x1A\n", 50000000},
      {"gif", 0, "GIF89a", 20000000},
      {"gif", 0, "GIF87a", 20000000},
      {"tiff", 0, "II*\0"s, 100000000},
      {"tiff", 0, "MM\0*"s, 100000000},
      {"pdf", 0, "%PDF-", 200000000},
      {"zip", 0, "PK\x03\x04", 500000000},
      {"rar", 0, "Rar!\x1A\x07\0"s, 500000000},
      {"ole", 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 100000000},
      {"mp3", 0, "ID3", 30000000},
      {"avi", 8, "AVI LIST", 2000000000},
      {"wav", 8, "WAVEfmt ", 500000000},
      {"riff", 0, "RIFF", 100000000},
  };
  ASSERT_EQ(patterns.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].type);
    EXPECT_EQ(patterns[i].type, expected[i].type);
    EXPECT_EQ(patterns[i].offset, expected[i].offset);
    EXPECT_EQ(patterns[i].signature, expected[i].signature);
    EXPECT_EQ(patterns[i].signatureLength, static_cast<int32_t>(expected[i].signature.size()));
    EXPECT_EQ(patterns[i].maxSize, expected[i].maxSize);
    EXPECT_FALSE(patterns[i].scanModule);
    EXPECT_FALSE(patterns[i].analyzeModule);
  }
}

std::vector<cbr::Pattern> build(const std::string& text, const cbr::ModuleRegistry& registry) {
  std::vector<Config> records;
  EXPECT_TRUE(parseRecordsText(records, text, "Type", '#'));
  return cbr::buildPatterns(records, registry);
}

TEST(PatternsFile, RecordKeysAndDefaults) {
  cbr::ModuleRegistry registry;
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
  EXPECT_EQ(patterns[0].maxSize, 100000000u);
  // Without a signature the offset means nothing and stays 0.
  EXPECT_EQ(patterns[1].offset, 0);
  EXPECT_EQ(patterns[1].signatureLength, 0);
  EXPECT_EQ(patterns[1].scanModule, module);
  EXPECT_EQ(patterns[1].analyzeModule, module);
  EXPECT_EQ(patterns[1].maxSize, 5000000000u);
  EXPECT_EQ(patterns[2].offset, 510);
  EXPECT_EQ(patterns[2].signatureLength, 2);
}

TEST(PatternsFile, BadRecordsThrowWithTheirModuleLine) {
  struct Case {
    std::string text;
    std::string error;
    std::string logLine;
  };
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
  cbr::ModuleRegistry registry;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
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
  EXPECT_NE(testutil::logText().find("PatternsFile(16): " + dir.file("missing.files") + "\n"), std::string::npos);
}

}  // namespace
