/*
 * A modal dialog with a File and Edit menu bar over a fixed-width, editable text view. show() puts
 * a text in, runs the dialog's loop until a response and then hides it; the destructor destroys
 * it. Every text enters the buffer through textForView, since the buffer takes only valid UTF-8.
 * fileName_ is where Save writes: Open and a successful Save As set it, New clears it, and without
 * it Save becomes Save As.
 */
#include "gtk/dialogs/TextWindow.h"

#include <gdk/gdkkeysyms.h>

#include <functional>

#include "gtk/dialogs/MessageDialog.h"
#include "gtk/dialogs/Stock.h"
#include "main/ConfigFile.h"
#include "main/Intl.h"
#include "main/Text.h"

namespace gtk {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr const char* kNoFileName = "filename.txt";

using Action = std::function<void()>;

void runAction(GtkMenuItem*, gpointer action) { (*static_cast<Action*>(action))(); }
// Destroy notify of each item's connection, so the heap Action that runAction calls is freed
// together with its handler.
void dropAction(gpointer action, GClosure*) { delete static_cast<Action*>(action); }

// A key of 0 adds no accelerator; any other key is bound as Control plus that key in the window's
// group.
void addItem(GtkWidget* menu, const char* stockId, GtkAccelGroup* accelerators, guint key, Action action) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(stockLabel(stockId).c_str());
  if (key) gtk_widget_add_accelerator(item, "activate", accelerators, key, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
  g_signal_connect_data(item, "activate", G_CALLBACK(runAction), new Action(std::move(action)), dropAction,
                        GConnectFlags(0));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

GtkWidget* addMenu(GtkWidget* bar, const char* label) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(_(label));
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
  return menu;
}

void separator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

}  // namespace

std::string textForView(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    const gchar* validEnd = nullptr;
    g_utf8_validate(at, end - at, &validEnd);
    out.append(at, validEnd);
    if (validEnd == end) break;
    // A NUL is valid UTF-8 to GLib's byte count but ends GTK's C strings.
    out += '?';
    // Skipping only one byte lets a valid sequence right after a bad byte be kept whole.
    at = validEnd + 1;
  }
  return out;
}

// With no owner the dialog centres on the screen; with one it stays over it, centred, and is
// destroyed with it.
TextWindow::TextWindow(GtkWindow* owner, const std::string& title) : dialog_(gtk_dialog_new()) {
  gtk_window_set_title(GTK_WINDOW(dialog_), title.empty() ? _("Text Editor") : title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(dialog_), kWidth, kHeight);
  gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
  if (owner) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog_), owner);
    gtk_window_set_position(GTK_WINDOW(dialog_), GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog_), TRUE);
  } else {
    gtk_window_set_position(GTK_WINDOW(dialog_), GTK_WIN_POS_CENTER);
  }
  addStockButton(GTK_DIALOG(dialog_), "gtk-close", GTK_RESPONSE_CLOSE);

  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog_));
  // buildMenuBar needs dialog_, already set in the initializer list, for its accelerators. view_
  // is made after it, which is enough because the Edit actions read view_ only when chosen.
  gtk_box_pack_start(GTK_BOX(content), buildMenuBar(), FALSE, FALSE, 0);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
  view_ = gtk_text_view_new();
  gtk_text_view_set_monospace(GTK_TEXT_VIEW(view_), TRUE);
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view_), 4);
  atk_object_set_name(gtk_widget_get_accessible(view_), _("Text"));
  gtk_container_add(GTK_CONTAINER(scrolled), view_);
  gtk_box_pack_start(GTK_BOX(content), scrolled, TRUE, TRUE, 0);
}

TextWindow::~TextWindow() { gtk_widget_destroy(dialog_); }

GtkWidget* TextWindow::buildMenuBar() {
  // The window keeps its own reference to the group, so dropping this one leaves the group alive
  // for the items added below.
  GtkAccelGroup* accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(dialog_), accelerators);
  g_object_unref(accelerators);
  GtkWidget* bar = gtk_menu_bar_new();
  GtkWidget* file = addMenu(bar, N_("_File"));
  addItem(file, "gtk-new", accelerators, GDK_KEY_n, [this] { newText(); });
  addItem(file, "gtk-open", accelerators, GDK_KEY_o, [this] { open(); });
  separator(file);
  addItem(file, "gtk-save", accelerators, GDK_KEY_s, [this] { save(); });
  addItem(file, "gtk-save-as", accelerators, 0, [this] { saveAs(); });
  separator(file);
  // Quit gives the same response as the Close button, which ends gtk_dialog_run in show().
  addItem(file, "gtk-quit", accelerators, GDK_KEY_q,
          [this] { gtk_dialog_response(GTK_DIALOG(dialog_), GTK_RESPONSE_CLOSE); });

  GtkWidget* edit = addMenu(bar, N_("_Edit"));
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  addItem(edit, "gtk-cut", accelerators, 0, [this, clipboard] {
    gtk_text_buffer_cut_clipboard(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_)), clipboard, TRUE);
  });
  addItem(edit, "gtk-copy", accelerators, 0, [this, clipboard] {
    gtk_text_buffer_copy_clipboard(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_)), clipboard);
  });
  addItem(edit, "gtk-paste", accelerators, 0, [this, clipboard] {
    gtk_text_buffer_paste_clipboard(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_)), clipboard, nullptr, TRUE);
  });
  addItem(edit, "gtk-delete", accelerators, 0, [this] {
    gtk_text_buffer_delete_selection(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_)), TRUE, TRUE);
  });
  return bar;
}

// Returns the buffer's whole text without hidden characters. What textForView replaced stays '?'
// here, so a file opened with bad bytes is saved with '?' in their place.
std::string TextWindow::text() const {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* chars = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  std::string result(chars);
  g_free(chars);
  return result;
}

void TextWindow::setText(const std::string& text) {
  const std::string shown = textForView(text);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_)), shown.c_str(), int(shown.size()));
}

// The dialog is only hidden after the run, so the same window can be shown again.
void TextWindow::show(const std::string& text) {
  setText(text);
  gtk_widget_show_all(dialog_);
  // Escape closes a dialog by itself, as Quit does.
  gtk_dialog_run(GTK_DIALOG(dialog_));
  gtk_widget_hide(dialog_);
}

void TextWindow::newText() {
  setText(std::string());
  fileName_.clear();
}

// Cancelling the chooser changes nothing. A read failure shows the path, escaped for markup, and
// leaves the text and the name as they were.
void TextWindow::open() {
  if (!chooser_.openFile(window())) return;
  const std::string path = chooser_.path();
  std::string contents;
  if (!readWholeFile(path, contents)) {
    showMessage(kMessageError, std::string(_("Cannot read file:\n")) + escapeMarkup(path), window());
    return;
  }
  setText(contents);
  fileName_ = path;
}

// The GError is dropped and replaced by one message naming the path. The result tells saveAs
// whether to take the new name.
bool TextWindow::writeTo(const std::string& path) {
  const std::string contents = text();
  GError* error = nullptr;
  if (g_file_set_contents(path.c_str(), contents.data(), gssize(contents.size()), &error)) return true;
  g_clear_error(&error);
  showMessage(kMessageError, std::string(_("Cannot write to file:\n")) + escapeMarkup(path), window());
  return false;
}

void TextWindow::save() {
  if (fileName_.empty()) {
    saveAs();
    return;
  }
  writeTo(fileName_);
}

void TextWindow::saveAs() {
  const std::string proposed = fileName_.empty() ? kNoFileName : baseName(fileName_);
  if (!chooser_.saveFile(window(), proposed, std::string(), true)) return;
  // The name changes only after a successful write, so a failed Save As keeps the old one.
  if (writeTo(chooser_.path())) fileName_ = chooser_.path();
}

void showTextWindow(GtkWindow* parent, const std::string& title, const std::string& text) {
  // The temporary is destroyed once show returns, taking its dialog with it.
  TextWindow(parent, title).show(text);
}

}  // namespace gtk
