#pragma once
// Context-menu items that run a function when chosen.
#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace gtk {

// The action lives as long as the item. bold: the menu's first, default item.
// An underscore in the label marks its mnemonic.
GtkWidget* addMenuItem(GtkWidget* menu, const std::string& label, bool bold, std::function<void()> action);
void addMenuSeparator(GtkWidget* menu);

}  // namespace gtk
