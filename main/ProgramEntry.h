#pragma once
// The process entry shared by the front ends: debug sink, banner,
// configuration store, initialisation, then the main window's run.
#include <functional>

#include "main/Config.h"

// Initialisation failed; the process ends with status 255.
constexpr int kExitInitFailed = -1;

using ProgramInit = std::function<bool(Config& store, int argc, char** argv)>;
using ProgramRun = std::function<int(Config& store)>;

// Selects the sink named by the last "dbg=" argument, writes the banner and
// returns what run() returns, or kExitInitFailed when init() fails.
int programEntry(int argc, char** argv, const ProgramInit& init, const ProgramRun& run);
