#pragma once
// "View File System": what the reconstruction found and changed for one file
// system of the layout, and the structure view of each component.
#include <gtk/gtk.h>

#include "discovery/DiskLayout.h"

class Analyzer;

namespace gtk {

void runViewFileSystemDialog(GtkWindow* parent, const LayoutEntry& entry, const Analyzer& analyzer);

}  // namespace gtk
