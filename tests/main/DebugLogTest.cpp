/*
 * Tests how the debug log's sink is chosen and used: from dbg= arguments given to programEntry, by
 * selectDebugSink, and when saveDebug packs the memory log into a file. The sink is process-wide
 * and made once, so tests that choose one run in a death-test child, either through enterAndReport
 * or through a lambda. They then check the child's exit status, its standard error and any file it
 * left. Those files lie in a TempDir owned by the parent, which outlives the child.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "main/ConfigFile.h"
#include "main/DebugLog.h"
#include "main/ProgramEntry.h"
#include "main/SaveDebug.h"
#include "support/TestUtil.h"

namespace {

// The first line programEntry logs, 36 bytes; with the 5 bytes of "after" it gives the 41 bytes
// the memory sink reports.
const std::string kBanner = "main(20): Tolvex (revision v110714)\n";

// Sinks are process-wide and made once, so every selection runs in a child
// process; the child reports on standard error and by its exit status.
[[noreturn]] void enterAndReport(std::vector<std::string> args, int windowResult) {
  // Empties the memory log first, so its size counts only what this run writes.
  debugLogMemoryClear();
  std::vector<char*> argv;
  // The pointers point into args, which lives until std::exit, so argv stays valid for the whole
  // call.
  for (std::string& a : args) argv.push_back(a.data());
  // Initialisation succeeds only when there are arguments, and the window step's result becomes
  // the exit code.
  const int code = programEntry(
      static_cast<int>(argv.size()), argv.data(), [](Config&, int argc, char**) { return argc > 0; },
      [windowResult](Config&) { return windowResult; });
  // Written without a newline and flushed, so it reaches a stream or file sink before the report
  // line.
  DebugLog() << "after" << std::flush;
  std::fprintf(stderr, "[sink=%s good=%d memory=%zu]\n", debugSinkName().c_str(), DebugLog().good() ? 1 : 0,
               debugLogMemoryText().size());
  std::exit(code);
}

TEST(DebugLogDeathTest, SinkFromArguments) {
  testutil::TempDir dir;
  const std::string file = dir.file("debug.log");
  struct Case {
    std::vector<std::string> args;
    std::string stderrPattern;
  };
  // A path in a missing folder falls back to stderr, and the last dbg= wins even with other
  // arguments in between.
  const std::vector<Case> cases = {
      {{"Tolvex"}, "\\[sink=ostringstream good=1 memory=41\\]"},
      {{"Tolvex", "dbg=null"}, "\\[sink=null good=1 memory=0\\]"},
      {{"Tolvex", "dbg=stderr"}, "main\\(20\\): Tolvex \\(revision v110714\\)\nafter\\[sink=stderr good=1 memory=0\\]"},
      {{"Tolvex", "dbg=" + dir.file("no/such/dir/x.log")}, "main\\(20\\): Tolvex.*\\[sink=stderr good=1"},
      {{"Tolvex", "dbg=null", "--other", "dbg=" + file}, "\\[sink=ofstream good=1 memory=0\\]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EXIT(enterAndReport(c.args, 7), ::testing::ExitedWithCode(7), c.stderrPattern);
  }
  // Only the last case writes this file: the banner plus "after".
  EXPECT_EQ(testutil::readFile(file).size(), kBanner.size() + 5);
}

TEST(DebugLogDeathTest, FailedInitialisationEndsWithMinusOne) {
  // With no arguments initialisation fails; -1 reaches the parent as exit status 255.
  EXPECT_EXIT(enterAndReport({}, 0), ::testing::ExitedWithCode(255), "sink=ostringstream");
}

TEST(DebugLogDeathTest, AFileLogKeepsItsLastLinesAtExit) {
  testutil::TempDir temp;
  const std::string path = temp.file("log.txt");
  auto child = [&] {
    selectDebugSink(path.c_str());
    DebugLog() << "Test(1): the last line\n";
    std::exit(0);
  };
  // The line is never flushed by hand, so finding it in the file shows that the file sink is
  // flushed at exit.
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  const std::vector<uint8_t> bytes = testutil::readFile(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Test(1): the last line\n");
}

TEST(DebugLog, ArgumentsLastDbgWins) {
  char prog[] = "Tolvex", a[] = "dbg=stderr", b[] = "x", c[] = "dbg=null";
  char* argv[] = {prog, a, b, c};
  EXPECT_STREQ(debugSinkFromArguments(4, argv), "null");
  // With argc 1 only the program name is seen, so no sink is named.
  EXPECT_EQ(debugSinkFromArguments(1, argv), nullptr);
}

TEST(SaveDebug, PacksTheMemoryLog) {
  testutil::TempDir dir;
  ASSERT_TRUE(saveDebugAvailable());
  DebugLog() << "ReaderFile(31): marker line\n";
  ASSERT_TRUE(saveDebug(dir.file(kSaveDebugFileName)));
  std::string text;
  ASSERT_TRUE(readPackedFile(dir.file(kSaveDebugFileName), text));
  EXPECT_EQ(text, debugLogMemoryText());
  EXPECT_NE(text.find("ReaderFile(31): marker line\n"), std::string::npos);
  // A folder that does not exist makes saveDebug fail rather than create it.
  EXPECT_FALSE(saveDebug(dir.file("missing/tvx.dbg")));
  EXPECT_EQ(saveDebugFailureText("/x/tvx.dbg"), "Cannot write to file:\n/x/tvx.dbg");
}

TEST(SaveDebugDeathTest, OtherSinksWriteNothing) {
  testutil::TempDir dir;
  const std::string path = dir.file("tvx.dbg");
  auto child = [&path] {
    selectDebugSink("null");
    // With the null sink saveDebug still reports success but leaves no file.
    const bool done = saveDebug(path) && !saveDebugAvailable();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::exit(done && f == nullptr ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
