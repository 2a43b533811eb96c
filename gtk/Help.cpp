/*
 * Keeps one process-wide map from help topic to page, filled by loadHelpTopics from the
 * configuration, and opens pages through xdg-open. showHelp resolves the topic with helpPage (an
 * unknown topic falls back to "index"), localizes the page's file name, makes it absolute where
 * realpath can, builds a file address with the anchor and spawns the opener without waiting,
 * discarding its output. bindHelpKey ties a heap-held topic function and its data to a window's
 * key presses, so F1 asks for the topic at that moment; the pair is deleted when the signal
 * connection goes.
 */
#include "gtk/Help.h"

#include <gdk/gdkkeysyms.h>
#include <glib.h>

#include <cstdlib>

#include "gtk/HelpTopics.h"
#include "main/Config.h"
#include "main/DebugLog.h"
#include "main/Locale.h"

namespace gtk {

namespace {

// A function-local static, so the map exists at its first use whether loadHelpTopics has run or
// not; before it runs the map is empty and every topic fails.
HelpMap& helpMap() {
  static HelpMap map;
  return map;
}

struct HelpBinding {
  std::string (*topic)(gpointer);
  gpointer data;
};

gboolean onKey(GtkWidget* widget, GdkEventKey* event, gpointer binding) {
  if (event->keyval != GDK_KEY_F1) return FALSE;
  auto* help = static_cast<HelpBinding*>(binding);
  showHelp(GTK_WINDOW(gtk_widget_get_toplevel(widget)), help->topic(help->data));
  return TRUE;
}

void dropBinding(gpointer binding, GClosure*) { delete static_cast<HelpBinding*>(binding); }

}  // namespace

void loadHelpTopics(const Config& config) { helpMap() = parseHelpIds(config.getString("Help IDs")); }

void showHelp(GtkWindow*, const std::string& topic) {
  HelpPage page;
  if (!helpPage(helpMap(), topic, page)) return;
  std::string path = Locale::instance().localizedFile(page.file);
  // When realpath fails the localized path is kept as it is and still handed to helpAddress.
  if (char* absolute = ::realpath(path.c_str(), nullptr)) {
    path = absolute;
    std::free(absolute);
  } else {
    DebugLog() << "HelpBrowser(31): " << path << "\n";
  }
  gchar* opener = g_find_program_in_path("xdg-open");
  if (!opener) {
    DebugLog() << "HelpBrowser(87): xdg-open" << "\n";
    return;
  }
  const std::string address = helpAddress(path, page.anchor);
  // An argument vector: the address reaches the browser as one argument.
  gchar* argv[] = {opener, const_cast<gchar*>(address.c_str()), nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr,
                     GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, nullptr,
                     &error)) {
    DebugLog() << "HelpBrowser(95): " << (error ? error->message : "") << "\n";
    g_clear_error(&error);
  }
  g_free(opener);
}

void bindHelpKey(GtkWidget* window, std::string (*topic)(gpointer), gpointer data) {
  g_signal_connect_data(window, "key-press-event", G_CALLBACK(onKey), new HelpBinding{topic, data}, dropBinding,
                        GConnectFlags(0));
}

}  // namespace gtk
