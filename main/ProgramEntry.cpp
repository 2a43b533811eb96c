/*
 * Runs the shared start: debug sink, banner, one Config that init() fills and run() then receives.
 */
#include "main/ProgramEntry.h"

#include "main/DebugLog.h"

int programEntry(int argc, char** argv, const ProgramInit& init, const ProgramRun& run) {
  selectDebugSink(debugSinkFromArguments(argc, argv));
  DebugLog() << "main(20): " << "Tolvex" << " (revision " << "v110714" << ")" << '\n';
  Config store;
  if (!init(store, argc, argv)) {
    DebugLog() << "main(23)" << '\n';
    return kExitInitFailed;
  }
  return run(store);
}
