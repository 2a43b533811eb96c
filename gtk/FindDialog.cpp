// The Find File dialog.
#include "gtk/BrowserDialogs.h"
#include "gtk/FormMessage.h"
#include "main/Intl.h"

namespace gtk {

namespace {

constexpr int kDefaultWidth = 640;
// One gap used for box spacing, borders and the frame's padding.
constexpr int kSpacing = 4;

// The entries the range toggle and the OK check need; it lives on runFindDialog's stack, which
// outlasts the dialog.
struct FindWidgets {
  GtkWidget* text = nullptr;
  GtkWidget* range = nullptr;
  GtkWidget* from = nullptr;
  GtkWidget* to = nullptr;
};

// Turning the range on enables both date entries and moves focus to From; turning it off only
// disables them.
void onRangeToggled(GtkToggleButton* box, gpointer data) {
  auto* w = static_cast<FindWidgets*>(data);
  const bool on = gtk_toggle_button_get_active(box);
  gtk_widget_set_sensitive(w->from, on);
  gtk_widget_set_sensitive(w->to, on);
  if (on) gtk_widget_grab_focus(w->from);
}

// Enter in the entry triggers the default response. The accessible name stands in for a label,
// since only a "-" sits between the two date entries.
GtkWidget* dateEntry(uint32_t time, const char* name) {
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), formatDateTime(time_t(time), true).c_str());
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  atk_object_set_name(gtk_widget_get_accessible(entry), name);
  return entry;
}

}  // namespace

bool runFindDialog(GtkWindow* parent, FindCriteria& criteria) {
  GtkWidget* dialog = okCancelDialog(parent, _("Find File"));
  // A height of -1 leaves the dialog at its natural height.
  gtk_window_set_default_size(GTK_WINDOW(dialog), kDefaultWidth, -1);
  FindWidgets w;
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, kSpacing);
  gtk_container_set_border_width(GTK_CONTAINER(box), kSpacing);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kSpacing);
  w.text = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(w.text), criteria.text.c_str());
  gtk_entry_set_activates_default(GTK_ENTRY(w.text), TRUE);
  GtkWidget* lookFor = fieldLabel(_("_Look For"), w.text);
  gtk_box_pack_start(GTK_BOX(row), lookFor, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), w.text, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);

  gtk_box_pack_start(
      GTK_BOX(box),
      helpTextLabel(_("Type all or part of the file name you are looking for in the search field above.\n\nTo search "
                      "for only file extensions, type a period before the file extension you are looking for. "
                      "Example: type \".doc\" (without quotes) to look for all files with a DOC extension.\n\nYou can "
                      "also use wildcards in your search using the asterisk (*). As example, type \"ba*.txt\" "
                      "(without quotes) to find all files that start with \"ba\" and have a \"txt\" "
                      "extension.\n\nNote: The first file with the parameters entered is automatically displayed. To "
                      "find the next file, select [Tools->Find Next File] from the Menu Bar. Right click on "
                      "individual files to tag them for recovery.")),
      TRUE, TRUE, 0);

  GtkWidget* frame = gtk_frame_new(nullptr);
  w.range = gtk_check_button_new_with_mnemonic(_("_Modified between"));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.range), criteria.dateRange);
  gtk_frame_set_label_widget(GTK_FRAME(frame), w.range);
  GtkWidget* dates = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kSpacing);
  gtk_box_set_homogeneous(GTK_BOX(dates), FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(dates), kSpacing);
  w.from = dateEntry(criteria.from, _("From"));
  w.to = dateEntry(criteria.to, _("To"));
  gtk_box_pack_start(GTK_BOX(dates), w.from, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(dates), gtk_label_new("-"), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(dates), w.to, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(frame), dates);
  gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, kSpacing);
  // Set here explicitly because onRangeToggled is connected only after the check button's state
  // was set, so it never ran for the starting state.
  gtk_widget_set_sensitive(w.from, criteria.dateRange);
  gtk_widget_set_sensitive(w.to, criteria.dateRange);
  g_signal_connect(w.range, "toggled", G_CALLBACK(onRangeToggled), &w);

  GtkWidget* message = formMessageLabel();
  gtk_box_pack_start(GTK_BOX(box), message, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE, 0);
  gtk_widget_show_all(dialog);

  bool confirmed = false;
  // Only OK reruns the check; any other response ends the loop with confirmed false.
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    FindInputError error;
    // On success readFindInput has filled criteria from the texts; on failure, error names the
    // field to blame and carries its message.
    if (!readFindInput(gtk_entry_get_text(GTK_ENTRY(w.text)),
                       gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w.range)),
                       gtk_entry_get_text(GTK_ENTRY(w.from)), gtk_entry_get_text(GTK_ENTRY(w.to)), criteria, error)) {
      // Any field other than the text or From is shown against the To entry.
      GtkWidget* field = error.field == kFindText ? w.text : error.field == kFindFrom ? w.from : w.to;
      showFormMessage(message, error.message, field);
      continue;
    }
    confirmed = true;
    break;
  }
  // The dialog is destroyed whatever the response, before the handlers' FindWidgets goes out of
  // scope.
  gtk_widget_destroy(dialog);
  return confirmed;
}

}  // namespace gtk
