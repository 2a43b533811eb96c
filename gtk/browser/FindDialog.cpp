// The Find File dialog; its layout is FindDialog.ui.
#include "gtk/browser/BrowserDialogs.h"
#include "gtk/dialogs/FormMessage.h"
#include "gtk/dialogs/UiFile.h"
#include "main/Intl.h"

namespace gtk {

namespace {

// Initial dialog width in pixels; the height follows the content.
constexpr int kDefaultWidth = 640;

// The widgets the range toggle handler needs, taken from the layout file.
struct FindWidgets {
  GtkWidget* text = nullptr;
  GtkWidget* range = nullptr;
  GtkWidget* from = nullptr;
  GtkWidget* to = nullptr;
};

// The date fields are editable only while the range box is ticked, and turning it on puts the
// focus in the first date.
void onRangeToggled(GtkToggleButton* box, gpointer data) {
  auto* w = static_cast<FindWidgets*>(data);
  const bool on = gtk_toggle_button_get_active(box);
  gtk_widget_set_sensitive(w->from, on);
  gtk_widget_set_sensitive(w->to, on);
  if (on) gtk_widget_grab_focus(w->from);
}

}  // namespace

bool runFindDialog(GtkWindow* parent, FindCriteria& criteria) {
  GtkWidget* dialog = okCancelDialog(parent, _("Find File"));
  gtk_window_set_default_size(GTK_WINDOW(dialog), kDefaultWidth, -1);
  const UiFile ui("FindDialog.ui");
  FindWidgets w{ui.widget("text"), ui.widget("range"), ui.widget("from"), ui.widget("to")};
  gtk_entry_set_text(GTK_ENTRY(w.text), criteria.text.c_str());
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.range), criteria.dateRange);
  // Dates are shown with time of day, as readFindInput reads them back.
  gtk_entry_set_text(GTK_ENTRY(w.from), formatDateTime(time_t(criteria.from), true).c_str());
  gtk_entry_set_text(GTK_ENTRY(w.to), formatDateTime(time_t(criteria.to), true).c_str());
  gtk_widget_set_sensitive(w.from, criteria.dateRange);
  gtk_widget_set_sensitive(w.to, criteria.dateRange);
  g_signal_connect(w.range, "toggled", G_CALLBACK(onRangeToggled), &w);

  GtkWidget* box = ui.widget("content");
  GtkWidget* message = formMessageLabel();
  gtk_box_pack_start(GTK_BOX(box), message, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE, 0);
  gtk_widget_show_all(dialog);

  // OK with bad input shows the message at the failing field and runs the dialog again; criteria
  // is written only when readFindInput accepts everything. Cancel or closing the dialog ends the
  // loop unconfirmed.
  bool confirmed = false;
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    FindInputError error;
    if (!readFindInput(gtk_entry_get_text(GTK_ENTRY(w.text)),
                       gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w.range)),
                       gtk_entry_get_text(GTK_ENTRY(w.from)), gtk_entry_get_text(GTK_ENTRY(w.to)), criteria, error)) {
      // Maps the error's field to its entry: the text, the from date, or otherwise the to date.
      GtkWidget* field = error.field == kFindText ? w.text : error.field == kFindFrom ? w.from : w.to;
      showFormMessage(message, error.message, field);
      continue;
    }
    confirmed = true;
    break;
  }
  gtk_widget_destroy(dialog);
  return confirmed;
}

}  // namespace gtk
