/*
 * Maps stock ids to translated mnemonic labels for buttons, and loads the program's images from
 * its data directory, scaled on request. Entry icons are loaded once per name and cached for the
 * run.
 */
#include "gtk/dialogs/Stock.h"

#include <cstring>
#include <map>

#include "main/DataDirectory.h"
#include "main/Intl.h"

namespace gtk {

namespace {

struct StockItem {
  const char* id;
  const char* label;
};

// The labels GTK+ 2 gave its stock items, and the program's own items.
constexpr StockItem kStockItems[] = {
    {"gtk-yes", N_("_Yes")},
    {"gtk-no", N_("_No")},
    {"gtk-ok", N_("_OK")},
    {"gtk-cancel", N_("_Cancel")},
    {"gtk-close", N_("_Close")},
    {"gtk-open", N_("_Open")},
    {"gtk-save", N_("_Save")},
    {"gtk-save-as", N_("Save _As")},
    {"gtk-new", N_("_New")},
    {"gtk-cut", N_("Cu_t")},
    {"gtk-copy", N_("_Copy")},
    {"gtk-paste", N_("_Paste")},
    {"gtk-delete", N_("_Delete")},
    {"gtk-help", N_("_Help")},
    {"gtk-find", N_("_Find")},
    {"gtk-quit", N_("_Quit")},
    {"gtk-go-back", N_("_Back")},
    {"gtk-preferences", N_("_Preferences")},
    {"Next", N_("_Next")},
    {"Wizard", N_("Wizard")},
    {"Recover", N_("_Recover")},
};

// Entry icons follow the size of small tool-bar icons.
constexpr int kEntryIconSize = 16;

}  // namespace

std::string stockLabel(const char* stockId) {
  // This is a linear search. An id not in the table is returned untranslated as its own label, so
  // a button given plain text shows that text.
  for (const StockItem& item : kStockItems)
    if (std::strcmp(item.id, stockId) == 0) return _(item.label);
  return stockId;
}

GtkWidget* stockButton(const char* stockId) { return gtk_button_new_with_mnemonic(stockLabel(stockId).c_str()); }

GtkWidget* addStockButton(GtkDialog* dialog, const char* stockId, int response) {
  return gtk_dialog_add_button(dialog, stockLabel(stockId).c_str(), response);
}

GdkPixbuf* loadImage(const std::string& name, int size) {
  const std::string path = dataFile(name);
  // A positive size scales the image to fit a size-by-size square; zero or less loads it at its
  // own size. Load errors are dropped and give null.
  GdkPixbuf* pixbuf = size > 0 ? gdk_pixbuf_new_from_file_at_size(path.c_str(), size, size, nullptr)
                               : gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  return pixbuf;
}

GtkWidget* imageWidget(const std::string& name, int size) {
  GdkPixbuf* pixbuf = loadImage(name, size);
  if (!pixbuf) return gtk_image_new();
  GtkWidget* image = gtk_image_new_from_pixbuf(pixbuf);
  // The image widget takes its own reference, so this one is released.
  g_object_unref(pixbuf);
  return image;
}

GdkPixbuf* entryIcon(const char* name) {
  // Loaded once and kept for the run: every row of every list uses them.
  static std::map<std::string, GdkPixbuf*> icons;
  auto found = icons.find(name);
  if (found != icons.end()) return found->second;
  // A failed load is stored as null too, so a missing file is not tried again. The pixbufs belong
  // to the cache, and callers must not unref them.
  GdkPixbuf* icon = loadImage(std::string(name) + ".png", kEntryIconSize);
  icons[name] = icon;
  return icon;
}

void registerStockItems() {
  // Adds the data directory to the default icon theme's search path, so icons named there can be
  // found by name.
  gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), dataDirectory().c_str());
}

}  // namespace gtk
