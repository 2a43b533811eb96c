#pragma once
// The engine's option records filled from the preferences: the one place
// where this front end hands the user's choices to the scans, the layout, the
// clone and the recovery.
#include <cstdint>

#include "clone/Clone.h"
#include "session/Analyzer.h"

namespace cli {

AnalyzerScanOptions analyzerScanOptions();
AnalyzerLayoutOptions analyzerLayoutOptions();
CloneRunOptions cloneRunOptions();
// The largest file the Destination takes before it is split into volumes.
uint64_t fileSizeLimit();

}  // namespace cli
