#pragma once
// The Preferences dialog over the program settings; they last for the run.
#include <gtk/gtk.h>

class Settings;

namespace gtk {

// True when OK stored the values; Cancel changes nothing.
bool showPreferences(GtkWindow* parent, Settings& settings);

}  // namespace gtk
