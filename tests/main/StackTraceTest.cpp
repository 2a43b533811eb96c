/*
 * Tests the crash reporting: stackTraceText and stackTraceLogLine write frame addresses as
 * lowercase hex separated by single spaces, keeping at most 17 frames; formatAddressList writes
 * into a fixed buffer without overrunning it. installCrashGuard is run in a child process, where
 * each fatal signal or an uncaught exception must reach the callback exactly once and the child
 * must still die by that signal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <regex>
#include <string>
#include <vector>

#include "main/DebugLog.h"
#include "main/StackTrace.h"

namespace {

const void* address(uintptr_t value) { return reinterpret_cast<const void*>(value); }

TEST(StackTrace, FormatsAddressLists) {
  // Twenty frames: only the 17 innermost are kept.
  std::vector<const void*> many;
  std::string manyList;
  // All 20 addresses go into the input, but only the first 17 go into the expected text, so the
  // cap is checked.
  for (uintptr_t i = 1; i <= 20; ++i) {
    many.push_back(address(i * 0x10));
    if (i > 17) continue;
    char piece[32];
    std::snprintf(piece, sizeof piece, "%s0x%x", i > 1 ? " " : "", static_cast<unsigned>(i * 0x10));
    manyList += piece;
  }
  const std::vector<std::pair<std::vector<const void*>, std::string>> cases = {
      {{}, ""},
      {{address(0)}, "0x0"},
      {{address(0x4005d6), address(0x7f3a12bc0fff)}, "0x4005d6 0x7f3a12bc0fff"},
      {{address(UINTPTR_MAX)}, "0xffffffffffffffff"},
      {many, manyList},
  };
  for (const auto& [frames, list] : cases) {
    EXPECT_EQ(stackTraceText(frames), "Stack trace: " + list);
    EXPECT_EQ(stackTraceLogLine(frames), "MainFrame(69): " + list + "\n");
  }
}

TEST(StackTrace, FormatterNeverOverrunsItsBuffer) {
  const void* frames[] = {address(0x1234), address(0xabcdef)};
  char out[8];
  std::fill(std::begin(out), std::end(out), '#');
  // The 8-byte buffer fits "0x1234 " and its terminator; the second address is dropped whole, not
  // cut, and 7 characters are reported written. A zero size writes nothing.
  EXPECT_EQ(formatAddressList(frames, 2, out, sizeof out), 7u);
  EXPECT_STREQ(out, "0x1234 ");
  EXPECT_EQ(formatAddressList(frames, 2, out, 0), 0u);
}

TEST(StackTrace, CapturesTheCallersFrames) {
  const std::vector<const void*> frames = captureStackTrace();
  ASSERT_FALSE(frames.empty());
  EXPECT_LE(frames.size(), 17u);
  EXPECT_TRUE(std::regex_match(stackTraceText(frames), std::regex("Stack trace: 0x[0-9a-f]+( 0x[0-9a-f]+)*")));
}

// The callback prints what it was given; a second call would mean a double report.
void printTrace(const char* text) {
  static int calls = 0;
  // _Exit skips handlers, so a second report ends the child with status 3 instead of the signal,
  // and EXPECT_EXIT fails.
  if (++calls > 1) std::_Exit(3);
  std::fprintf(stderr, "[%s][%s]\n", text, debugLogMemoryText().c_str());
}

// The second bracket is the in-memory debug log at callback time, so the guard must log the
// MainFrame line before calling back.
const char kReportPattern[] =
    "\\[Stack trace: 0x[0-9a-f]+( 0x[0-9a-f]+)*\\]\\[MainFrame\\(69\\): 0x[0-9a-f]+( 0x[0-9a-f]+)*\n\\]";

TEST(StackTraceDeathTest, FatalSignalsReportAndEndTheProcess) {
  for (int signalNumber : {SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    auto child = [signalNumber] {
      debugLogMemoryClear();
      installCrashGuard(printTrace);
      std::raise(signalNumber);
      // Reached only if the signal returned; a normal exit then fails the KilledBySignal check.
      std::_Exit(0);
    };
    EXPECT_EXIT(child(), ::testing::KilledBySignal(signalNumber), kReportPattern);
  }
}

TEST(StackTraceDeathTest, UncaughtExceptionReportsOnce) {
  auto child = [] {
    debugLogMemoryClear();
    installCrashGuard(printTrace);
    // terminate aborts, so the child must die by SIGABRT, and that abort must not produce a second
    // report.
    std::terminate();
  };
  EXPECT_EXIT(child(), ::testing::KilledBySignal(SIGABRT), kReportPattern);
}

}  // namespace
