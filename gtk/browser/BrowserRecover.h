#pragma once
// The Recover command: the dialogs around the one recovery every front end runs.
#include "gtk/browser/FileBrowser.h"

namespace gtk {

// Asks for the Destination folder (through chooser, which refuses the Source),
// confirms, recovers the ticked entries with their report and sums up.
void recoverCommand(TreeInterfaceImpl& browser, FileChooser& chooser);

}  // namespace gtk
