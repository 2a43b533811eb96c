/*
 * Builds and runs a modal, frameless about window: a single image, with invisible clickable areas
 * and an optional text label placed over it from configuration keys. showAbout copies the
 * configuration, swaps the image path for its localized file and lays the widgets out in a
 * GtkFixed. It then runs a nested gtk_main loop. Escape, a delete request or a primary click on
 * the close area hide the window and quit that loop, after which showAbout destroys the window and
 * frees the open target. A primary click on the open area passes the configured value to
 * SystemOpen.
 */
#include "gtk/app/AboutWindow.h"

#include <gdk/gdkkeysyms.h>

#include "gtk/dialogs/MessageDialog.h"
#include "main/Config.h"
#include "main/Locale.h"
#include "main/SystemOpen.h"

namespace gtk {

namespace {

// An area with a width or height of zero or less counts as empty and gets no click area.
struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// Reads "Splash <name> Area X", "Y", "Width" and "Height", each defaulting to 0, so an
// unconfigured area comes out empty; for "Close" the first key is "Splash Close Area X".
Area areaOf(const Config& config, const std::string& name) {
  const std::string prefix = "Splash " + name + " Area ";
  return {config.getInt(prefix + "X", 0), config.getInt(prefix + "Y", 0), config.getInt(prefix + "Width", 0),
          config.getInt(prefix + "Height", 0)};
}

// Other keys return FALSE, so they go on to the usual handlers.
gboolean onKey(GtkWidget* window, GdkEventKey* event, gpointer) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  gtk_widget_hide(window);
  gtk_main_quit();
  return TRUE;
}

// The window manager may still ask to close it (it has no frame to click).
gboolean onDelete(GtkWidget* window, GdkEvent*, gpointer) {
  gtk_widget_hide(window);
  gtk_main_quit();
  return TRUE;
}

// Only the primary button closes; other buttons return FALSE and the event goes on.
gboolean onClose(GtkWidget*, GdkEventButton* event, gpointer window) {
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  gtk_widget_hide(GTK_WIDGET(window));
  gtk_main_quit();
  return TRUE;
}

gboolean onOpen(GtkWidget*, GdkEventButton* event, gpointer target) {
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  SystemOpen(static_cast<const char*>(target));
  return TRUE;
}

// Runs after "realize", once the widget has a GdkWindow; the cursor is unreferenced only when the
// name gave one.
void handPointer(GtkWidget* area, gpointer) {
  GdkWindow* window = gtk_widget_get_window(area);
  GdkCursor* hand = gdk_cursor_new_from_name(gtk_widget_get_display(area), "pointer");
  gdk_window_set_cursor(window, hand);
  if (hand) g_object_unref(hand);
}

// An invisible area that takes clicks, with a hand pointer over it.
GtkWidget* clickArea(GtkWidget* fixed, const Area& area, const char* name) {
  GtkWidget* box = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
  gtk_widget_set_size_request(box, area.width, area.height);
  gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
  g_signal_connect_after(box, "realize", G_CALLBACK(handPointer), nullptr);
  atk_object_set_name(gtk_widget_get_accessible(box), name);
  gtk_fixed_put(GTK_FIXED(fixed), box, area.x, area.y);
  return box;
}

}  // namespace

// Example: format "Version %s" with value "7" gives "Version 7"; the text after the first "%s" is
// kept as it is.
std::string splashText(const std::string& format, const std::string& value) {
  const size_t at = format.find("%s");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + escapeMarkup(value) + format.substr(at + 2);
}

void showAbout(GtkWindow* parent, const Config& original) {
  // Works on a copy, so the localized image path stays out of the caller's configuration.
  Config config = original;
  config.set("Splash Image", Locale::instance().localizedFile(config.getString("Splash Image")));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), config.getString("Program Name").c_str());
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_modal(GTK_WINDOW(window), TRUE);
  gtk_window_set_position(GTK_WINDOW(window), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(window), parent);
  g_signal_connect(window, "key-press-event", G_CALLBACK(onKey), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), nullptr);

  GtkWidget* fixed = gtk_fixed_new();
  // A missing image leaves an empty window that still has its areas.
  GtkWidget* image = gtk_image_new_from_file(config.getString("Splash Image").c_str());
  gtk_fixed_put(GTK_FIXED(fixed), image, 0, 0);

  const Area close = areaOf(config, "Close");
  if (!close.empty())
    g_signal_connect(clickArea(fixed, close, "Close"), "button-press-event", G_CALLBACK(onClose), window);

  const std::string textVariable = config.getString("Splash Text Variable");
  const Area textArea = areaOf(config, "Text");
  // The label is added whenever a text variable is named, even when the text area is empty;
  // std::max turns negative sizes into 0.
  if (!textVariable.empty()) {
    GtkWidget* label = gtk_label_new(nullptr);
    const std::string markup =
        validMarkup(splashText(config.getString("Splash Text Format"), config.getString(textVariable)));
    gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_widget_set_size_request(label, std::max(textArea.width, 0), std::max(textArea.height, 0));
    gtk_fixed_put(GTK_FIXED(fixed), label, textArea.x, textArea.y);
  }

  const std::string openVariable = config.getString("Splash Open Variable");
  // openTarget is the signal's user data, so it has to last until the loop ends; it is freed only
  // after the window is destroyed.
  gchar* openTarget = nullptr;
  const Area open = areaOf(config, "Open");
  if (!openVariable.empty() && !open.empty()) {
    openTarget = g_strdup(config.getString(openVariable).c_str());
    g_signal_connect(clickArea(fixed, open, "Open"), "button-press-event", G_CALLBACK(onOpen), openTarget);
  }

  gtk_container_add(GTK_CONTAINER(window), fixed);
  gtk_widget_show_all(window);
  // Its own loop: the window is modal and never closes by itself.
  gtk_main();
  gtk_widget_destroy(window);
  g_free(openTarget);
}

}  // namespace gtk
