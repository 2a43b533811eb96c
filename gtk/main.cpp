// Tolvex: the desktop program.
#include <gtk/gtk.h>

#include "gtk/app/MainFrame.h"
#include "gtk/dialogs/Stock.h"
#include "main/DebugLog.h"
#include "main/ProgramEntry.h"
#include "main/ProgramInit.h"
#include "main/Text.h"

namespace {

// Loads every non-empty entry of the "Program Window Icons" list, resolved against "Program Path".
// A file that fails to load is only logged, and is skipped.
void setWindowIcons(const Config& config) {
  GList* icons = nullptr;
  for (const std::string& piece : configList(config.getString("Program Window Icons"))) {
    if (piece.empty()) continue;
    const std::string path = joinPath(config.getString("Program Path"), piece);
    if (GdkPixbuf* icon = gdk_pixbuf_new_from_file(path.c_str(), nullptr)) {
      icons = g_list_append(icons, icon);
    } else {
      DebugLog() << "Program(24): " << path << "\n";
    }
  }
  // GTK takes its own references to the icons, so the list and this function's references are
  // released whether or not any icon loaded.
  if (icons) gtk_window_set_default_icon_list(icons);
  g_list_free_full(icons, g_object_unref);
}

}  // namespace

int main(int argc, char** argv) {
  ProgramInitHooks hooks;
  // gtk_init_check may remove its own options from count and arguments, and it fails instead of
  // exiting when no display can be opened.
  hooks.initToolkit = [](int& count, char**& arguments) { return gtk_init_check(&count, &arguments) != FALSE; };
  hooks.setWindowIcons = setWindowIcons;
  hooks.registerStockItems = gtk::registerStockItems;
  // argv[0] is used when present, otherwise a fixed name.
  const char* programName = argc > 0 ? argv[0] : "Tolvex";
  return programEntry(
      argc, argv, [&](Config& store, int count, char** arguments) { return programInit(store, count, arguments, hooks); },
      [&](Config& store) { return gtk::runApplication(store, programName); });
}
