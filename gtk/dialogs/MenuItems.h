#pragma once
// Context-menu items that run a function or an action when chosen.
#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace gtk {

// The action lives as long as the item. bold: the menu's first, default item.
// An underscore in the label marks its mnemonic.
GtkWidget* addMenuItem(GtkWidget* menu, const std::string& label, bool bold, std::function<void()> action);
// An item bound to a window's or the program's action ("win.properties"): it
// runs the action and is enabled with it. The menu must be attached to a
// widget of the window for "win." actions to be found.
GtkWidget* addActionMenuItem(GtkWidget* menu, const std::string& label, bool bold, const char* actionName);
void addMenuSeparator(GtkWidget* menu);

}  // namespace gtk
