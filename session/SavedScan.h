#pragma once
// Saving the Analyzer's scan to a file and loading it back.
#include <string>

#include "main/InterfaceCallback.h"
#include "session/Analyzer.h"

// Writes the Analyzer's extent, scan results and found files to path; an error
// is shown through ui (nullable). Sets the saved flag on success.
bool saveScan(const std::string& path, Analyzer& state, FrTreeInterface* ui);
// Replaces the extent, containers 1-7 and the found files, asking through ui
// when the file belongs to another drive (no ui: the answer is No). The state
// is replaced only by a file that loads completely.
bool loadScan(const std::string& path, Analyzer& state, FrTreeInterface* ui);
