#pragma once
// The question that ends the program, and in Desktop mode the choice between
// shutting down, restarting and returning to the desktop.
#include <gtk/gtk.h>

#include "main/Config.h"

namespace gtk {

enum QuitResult : int {
  kQuitCancelled = -1,
  kQuitToDesktop = 0,
  kQuitShutDown = 100,
  kQuitRestart = 101,
};

// Uses "Desktop", "Program Name", "Quit Text", "Quit Icons" and "Program Path".
int runQuitDialog(GtkWindow* parent, const Config& config);

}  // namespace gtk
