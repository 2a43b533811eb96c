#pragma once
// The program's named buttons and icons. GTK 3 no longer keeps stock items,
// so each stock id the windows use maps to its mnemonic label here, and the
// program's own icons are PNG files in the data directory.
#include <gtk/gtk.h>

#include <string>

namespace gtk {

// The translated mnemonic label of a stock id ("gtk-yes" -> "_Yes"), or of the
// program's own "Next", "Wizard" and "Recover" items; the id itself when unknown.
std::string stockLabel(const char* stockId);
GtkWidget* stockButton(const char* stockId);
// Adds a stock button to a dialog's action area with that response.
GtkWidget* addStockButton(GtkDialog* dialog, const char* stockId, int response);

// A PNG of the data directory as a pixbuf (a new reference), or null when it
// cannot be loaded. size > 0 scales it to size x size.
GdkPixbuf* loadImage(const std::string& name, int size = 0);
// An image widget of that file; an empty image when the file is missing.
GtkWidget* imageWidget(const std::string& name, int size = 0);

// The icons of the tree and list entries: "Directory", "DirectoryChecked",
// "File" and "FileChecked", loaded once at small-toolbar size.
GdkPixbuf* entryIcon(const char* name);

// Makes the data directory's images reachable by icon name and sets the
// default window icons from "Program Window Icons".
void registerStockItems();

}  // namespace gtk
