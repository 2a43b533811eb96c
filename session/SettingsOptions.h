#pragma once
// The engine's option records filled from a set of preferences: the one place
// where the user's choices become what the scans, the layout, the clone and
// the recovery are given. Each front end passes its own preferences in.
#include <cstdint>

#include "clone/Clone.h"
#include "main/Settings.h"
#include "session/Analyzer.h"

namespace session {

AnalyzerScanOptions analyzerScanOptions(const Settings& settings);
AnalyzerLayoutOptions analyzerLayoutOptions(const Settings& settings);
CloneRunOptions cloneRunOptions(const Settings& settings);
// The largest file the Destination takes before it is split into volumes.
uint64_t fileSizeLimit(const Settings& settings);

}  // namespace session
