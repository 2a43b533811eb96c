#pragma once
// Save Raw Data and Restore Raw Data of the drives panel: a byte range of an
// item copied into an image file, or an image file copied onto an item,
// through the engine's range copy.
#include <gtk/gtk.h>

#include "gtk/AppState.h"
#include "storage/SourceOverlap.h"

namespace gtk {

void saveRawDataCommand(AppState& state, GtkWindow* window, const DriveItem& item);
// Refuses an item that is the Source or part of it, and a device that is in
// use (mounted, or held by another device), before anything is asked.
void restoreRawDataCommand(AppState& state, GtkWindow* window, const DriveItem& item);

}  // namespace gtk
