/*
 * Shows a text in a scrolling, read-only, monospaced dialog that is not run: showTextWindow
 * returns at once and the dialog destroys itself on its first response. With a parent it is
 * transient for it, centered on it, modal only when the parent is modal, and destroyed along with
 * it. Text that is not valid UTF-8 is repaired before it reaches the buffer.
 */
#include "gtk/TextWindow.h"

#include "gtk/Stock.h"

namespace gtk {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Every response, Close or the window manager's close alike, destroys the dialog, so nothing has
// to free it.
void onResponse(GtkDialog* dialog, int, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

// Texts read from a Source or written by the engine may hold bytes that are
// not UTF-8; GTK refuses such text, so they are shown as replacement marks.
std::string validUtf8(const std::string& text) {
  if (g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return text;
  // Invalid sequences become replacement characters, so the text keeps its length in characters
  // but not in bytes.
  gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

}  // namespace

GtkWidget* showTextWindow(GtkWindow* parent, const std::string& title, const std::string& text) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(dialog), kWidth, kHeight);
  if (parent) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    // Over a modal dialog only another modal window receives input.
    gtk_window_set_modal(GTK_WINDOW(dialog), gtk_window_get_modal(parent));
    // Ties the dialog's life to the parent's, so a closed parent leaves no dialog behind.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  }
  addStockButton(GTK_DIALOG(dialog), "gtk-close", GTK_RESPONSE_CLOSE);
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), nullptr);

  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 4);
  const std::string shown = validUtf8(text);
  // The length is passed, so the buffer takes exactly the repaired bytes.
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), shown.c_str(),
                           static_cast<int>(shown.size()));
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_box_pack_start(GTK_BOX(content), scrolled, TRUE, TRUE, 0);
  gtk_widget_show_all(dialog);
  // The dialog is returned already shown; the caller need not keep it, since it frees itself on
  // its first response.
  return dialog;
}

}  // namespace gtk
