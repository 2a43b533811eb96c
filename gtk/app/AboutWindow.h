#pragma once
// The about window: an image with invisible areas, all laid out by the
// configuration ("Splash Image", "Splash Close Area X", …).
#include <gtk/gtk.h>

#include <string>

class Config;

namespace gtk {

// Runs the window until it is closed by its close area or Escape.
void showAbout(GtkWindow* parent, const Config& config);

// The markup the text area shows: format with its first "%s" replaced by the
// value (escaped); a format without one is shown as it is. Only that one
// placeholder is filled: a format is configuration, never a printf format.
std::string splashText(const std::string& format, const std::string& value);

}  // namespace gtk
