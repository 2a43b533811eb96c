#pragma once
// Save Scan and Load Scan: the Analyzer's scan to a file and back.
#include "gtk/AppState.h"

namespace gtk {

// Asks for the file (proposing "Scan.bin"), writes it and tells where it went.
// askFirst: first ask whether the scan should be saved at all (the scan page's offer).
bool saveScanCommand(AppState& state, bool askFirst);
// Asks for a saved scan and loads it into the Analyzer.
bool loadScanCommand(AppState& state);

}  // namespace gtk
