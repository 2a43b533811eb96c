#include "main/StackTrace.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <ostream>

#include "main/DebugLog.h"

namespace {

constexpr char kTracePrefix[] = "Stack trace: ";
constexpr char kLogPrefix[] = "MainFrame(69): ";
constexpr int kGuardedSignals[] = {SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTERM};
// "0x" + 16 hex digits + a blank for each frame, with room for a prefix.
constexpr size_t kListSize = kStackTraceFrames * 19 + 1;
constexpr size_t kTextSize = kListSize + sizeof kLogPrefix + 2;

size_t appendText(char* out, size_t used, size_t size, const char* text) {
  while (*text && used + 1 < size) out[used++] = *text++;
  out[used] = '\0';
  return used;
}

size_t appendAddress(char* out, size_t used, size_t size, uintptr_t address) {
  char digits[2 * sizeof address];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[address & 0xF];
    address >>= 4;
  } while (address != 0);
  used = appendText(out, used, size, "0x");
  while (n > 0 && used + 1 < size) out[used++] = digits[--n];
  out[used] = '\0';
  return used;
}

// How the guard reaches the log from a signal handler: the sink is fixed for
// the run, so it is looked up once when the guard is installed.
enum class SinkKind { Discard, Descriptor, Stream };

struct GuardState {
  CrashCallback callback = nullptr;
  SinkKind sink = SinkKind::Stream;
  volatile sig_atomic_t reporting = 0;
  void* frames[kStackTraceFrames + 2];
  char list[kListSize];
  char text[kTextSize];
};

GuardState& guard() {
  static GuardState state;
  return state;
}

// Builds both texts in the guard's static buffers and writes the log line.
// skip counts this function and the handler frames above it.
__attribute__((noinline)) void report(int skip) {
  GuardState& g = guard();
  const int total = backtrace(g.frames, kStackTraceFrames + 2);
  const int first = total > skip ? skip : total;
  const int count = total - first < kStackTraceFrames ? total - first : kStackTraceFrames;
  formatAddressList(const_cast<const void* const*>(g.frames + first), count, g.list, sizeof g.list);
  size_t used = appendText(g.text, 0, sizeof g.text, kLogPrefix);
  used = appendText(g.text, used, sizeof g.text, g.list);
  used = appendText(g.text, used, sizeof g.text, "\n");
  if (g.sink == SinkKind::Descriptor) {
    ssize_t ignored = ::write(STDERR_FILENO, g.text, used);
    (void)ignored;
  } else if (g.sink == SinkKind::Stream) {
    // Not async-signal-safe, but the file and memory logs can be reached no other way.
    DebugLog() << g.text << std::flush;
  }
  used = appendText(g.text, 0, sizeof g.text, kTracePrefix);
  appendText(g.text, used, sizeof g.text, g.list);
  if (g.callback) g.callback(g.text);
}

void onSignal(int signalNumber) {
  GuardState& g = guard();
  // A second fault while reporting (or terminate's own abort) must not report again.
  if (!g.reporting) {
    g.reporting = 1;
    report(2);
  }
  // SA_RESETHAND restored the default action; the raised signal stays blocked
  // until this handler returns and then ends the process with its usual status.
  raise(signalNumber);
}

[[noreturn]] void onTerminate() {
  GuardState& g = guard();
  if (!g.reporting) {
    g.reporting = 1;
    report(2);
  }
  std::abort();
}

}  // namespace

size_t formatAddressList(const void* const* frames, int count, char* out, size_t size) {
  if (size == 0) return 0;
  out[0] = '\0';
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) used = appendText(out, used, size, " ");
    used = appendAddress(out, used, size, reinterpret_cast<uintptr_t>(frames[i]));
  }
  return used;
}

std::string stackTraceText(const std::vector<const void*>& frames) {
  char list[kListSize];
  const int count = frames.size() < kStackTraceFrames ? static_cast<int>(frames.size()) : kStackTraceFrames;
  formatAddressList(frames.data(), count, list, sizeof list);
  return std::string(kTracePrefix) + list;
}

std::string stackTraceLogLine(const std::vector<const void*>& frames) {
  return std::string(kLogPrefix) + stackTraceText(frames).substr(sizeof kTracePrefix - 1) + "\n";
}

__attribute__((noinline)) std::vector<const void*> captureStackTrace(int skip) {
  if (skip < 0) skip = 0;
  std::vector<void*> frames(static_cast<size_t>(kStackTraceFrames + skip + 1));
  const int total = backtrace(frames.data(), static_cast<int>(frames.size()));
  std::vector<const void*> result;
  for (int i = skip + 1; i < total && result.size() < kStackTraceFrames; ++i) result.push_back(frames[i]);
  return result;
}

void installCrashGuard(CrashCallback callback) {
  GuardState& g = guard();
  g.callback = callback;
  g.reporting = 0;
  const std::string& sink = debugSinkName();
  g.sink = sink == "null" ? SinkKind::Discard : sink == "stderr" ? SinkKind::Descriptor : SinkKind::Stream;
  // The first backtrace() loads the unwinder, which allocates; do it now, not in a handler.
  void* warmUp[2];
  backtrace(warmUp, 2);
  std::set_terminate(onTerminate);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int signalNumber : kGuardedSignals) sigaction(signalNumber, &action, nullptr);
}
