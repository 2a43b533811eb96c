#pragma once
// The driver editor: defines or changes a virtual driver (a range of a disk,
// JBOD, RAID0, RAID5) and checks it by opening it.
#include <gtk/gtk.h>

#include <string>

#include "gtk/AppState.h"

namespace gtk {

// description: the driver to edit, empty for a new one. Returns the new
// description ("…|size=<bytes>|custom=") or empty when cancelled.
std::string runDriverEditor(AppState& state, GtkWindow* parent, const std::string& description);

// The "Select Component" dialog: a drives panel whose choosable rows may be
// taken. Returns the chosen id, or empty.
std::string runSelectComponent(AppState& state, GtkWindow* parent);

}  // namespace gtk
