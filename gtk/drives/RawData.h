#pragma once
// Save Raw Data and Restore Raw Data of the drives panel: a byte range of an
// item copied into an image file, or an image file copied onto an item,
// through the engine's range copy.
#include <gtk/gtk.h>

#include <string>

#include "gtk/AppState.h"

namespace gtk {

// description: the drives panel's line of the item.
void saveRawDataCommand(AppState& state, GtkWindow* window, const std::string& description);
// Refuses an item that is the Source or part of it, and a device that is
// mounted, before anything is asked; the kernel refuses a device that another
// holds open exclusively.
void restoreRawDataCommand(AppState& state, GtkWindow* window, const std::string& description);

}  // namespace gtk
