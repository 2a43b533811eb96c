#pragma once
// The SCAN part shared by every command that reads a Source's file systems:
// open the Source, load a saved scan, scan (quick or deep), save the scan.
#include "cli/Commands.h"
#include "session/Analyzer.h"

namespace cli {

// kExitOk, kExitFailure (message already shown) or kExitCancelled (what was
// found before Ctrl-C is kept in the analyzer, and the interruption is
// consumed so that the caller may still build the list from it).
int performScan(Context& context, Analyzer& analyzer);

// The scan page's six counters on one line.
std::string countersLine(const Analyzer& analyzer);
// "LBA+COUNT, …" of the unreadable ranges (empty when there are none).
std::string unreadableText(const Analyzer& analyzer);

}  // namespace cli
