#pragma once
// A window that shows a text (properties, reports, structure views) in a
// fixed-width font.
#include <gtk/gtk.h>

#include <string>

namespace gtk {

// Shows the window and returns it; it closes itself with its Close button.
GtkWidget* showTextWindow(GtkWindow* parent, const std::string& title, const std::string& text);

}  // namespace gtk
