#pragma once
// The crash guard's diagnostics: the return addresses of the active calls after
// a fatal signal or an uncaught exception, as "Stack trace: 0x… 0x…".
#include <cstddef>
#include <string>
#include <vector>

constexpr int kStackTraceFrames = 17;

// Writes the addresses as "0x…" separated by single blanks into out, always
// NUL-terminated and cut short when out is too small; returns the length.
// Allocates nothing and calls nothing unsafe, so a signal handler may use it.
size_t formatAddressList(const void* const* frames, int count, char* out, size_t size);

// "Stack trace: " and the list: the text the user is shown.
std::string stackTraceText(const std::vector<const void*>& frames);
// "MainFrame(69): " and the list and a line feed: the debug-log line.
std::string stackTraceLogLine(const std::vector<const void*>& frames);

// The return addresses of the caller's active calls, innermost first, at most
// kStackTraceFrames, leaving out this function and `skip` further frames.
std::vector<const void*> captureStackTrace(int skip = 0);

// Called with the "Stack trace: …" text once the guard has written its log line.
// From a signal it runs inside the handler, so it should do as little as possible.
using CrashCallback = void (*)(const char* stackTraceText);

// Installs the terminate handler and the handlers of SIGILL, SIGABRT, SIGFPE,
// SIGSEGV and SIGTERM. Each writes "MainFrame(69): " and the trace to the debug
// log, calls the callback (may be null) and then lets the process end with the
// original signal (terminate ends by SIGABRT): state after a fault cannot be trusted.
void installCrashGuard(CrashCallback callback);
