#pragma once
// One function per tvx command (the command table in cli/CommandTable.cpp
// names them). Each returns the process exit status.
#include "cli/CommandLine.h"
#include "cli/Terminal.h"

namespace cli {

enum ExitStatus { kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitCancelled = 3 };

struct Context {
  CommandLine line;
  TerminalInterface* terminal = nullptr;
};

int runSources(Context& context);
int runScan(Context& context);
int runView(Context& context);
int runLs(Context& context);
int runInfo(Context& context);
int runRecover(Context& context);
int runClone(Context& context);
int runRaidDetect(Context& context);
int runSaveRaw(Context& context);
int runRestoreRaw(Context& context);

}  // namespace cli
