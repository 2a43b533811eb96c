/*
 * Runs the GTK file chooser for saving or for opening one file, through a single modal loop shared
 * by both. The virtual validate sees each accepted name first. path_ and folder_ are set only when
 * it agrees, and folder_ then makes the next dialog of the same object open in that folder.
 */
#include "gtk/dialogs/FileChooser.h"

#include "gtk/dialogs/Stock.h"
#include "main/Intl.h"
#include "main/Text.h"

namespace gtk {

namespace {
// GTK's own default grows with the screen; this keeps the buttons in view on small ones.
constexpr int kDefaultWidth = 720;
constexpr int kDefaultHeight = 520;
}  // namespace

bool FileChooser::saveFile(GtkWindow* parent, const std::string& proposedName, const std::string& title,
                           bool confirmOverwrite) {
  return run(parent, GTK_FILE_CHOOSER_ACTION_SAVE, title.empty() ? _("Save File") : title, proposedName,
             confirmOverwrite);
}

bool FileChooser::openFile(GtkWindow* parent, const std::string& title) {
  return run(parent, GTK_FILE_CHOOSER_ACTION_OPEN, title.empty() ? _("Open File") : title, std::string(), false);
}

bool FileChooser::run(GtkWindow* parent, GtkFileChooserAction action, const std::string& title,
                      const std::string& proposedName, bool confirmOverwrite) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, action, nullptr, nullptr);
  addStockButton(GTK_DIALOG(dialog), "gtk-cancel", GTK_RESPONSE_CANCEL);
  addStockButton(GTK_DIALOG(dialog), "gtk-open", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(dialog), kDefaultWidth, kDefaultHeight);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Non-local locations may be browsed. gtk_file_chooser_get_filename returns NULL for one without
  // a local path, and the loop then simply waits again.
  gtk_file_chooser_set_local_only(chooser, FALSE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, confirmOverwrite);
  // folder_ is empty until a file has been accepted, so the first dialog opens wherever GTK
  // chooses.
  if (!folder_.empty()) gtk_file_chooser_set_current_folder(chooser, folder_.c_str());
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE && !proposedName.empty())
    gtk_file_chooser_set_current_name(chooser, proposedName.c_str());

  bool accepted = false;
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    if (!chosen) continue;
    std::string path = chosen;
    g_free(chosen);
    // A refusal keeps the dialog open with the chosen name still in it. validate gets the dialog
    // as its window, so it can show its own message over it.
    if (!validate(GTK_WINDOW(dialog), path)) continue;
    path_ = path;
    folder_ = dirName(path);
    accepted = true;
    break;
  }
  gtk_widget_destroy(dialog);
  return accepted;
}

}  // namespace gtk
