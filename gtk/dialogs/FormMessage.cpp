/*
 * Builds the small pieces the input dialogs are made from: the Cancel/OK frame, captions tied to
 * their fields, a wrapping help text, and the red line a refused OK fills in. The message label is
 * created with no-show-all, so gtk_widget_show_all on the dialog leaves it hidden until
 * showFormMessage shows it.
 */
#include "gtk/dialogs/FormMessage.h"

#include "gtk/dialogs/MessageDialog.h"
#include "gtk/dialogs/Stock.h"

namespace gtk {

GtkWidget* formMessageLabel() {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
  gtk_widget_set_no_show_all(label, TRUE);
  return label;
}

void showFormMessage(GtkWidget* label, const std::string& text, GtkWidget* field) {
  // The text is escaped before it goes inside the span, so a name containing < or & is shown as
  // typed rather than read as markup.
  const std::string markup = "<span foreground=\"#c00000\">" + escapeMarkup(text) + "</span>";
  gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
  gtk_widget_show(label);
  if (field) gtk_widget_grab_focus(field);
}

void clearFormMessage(GtkWidget* label) {
  gtk_label_set_text(GTK_LABEL(label), "");
  // The text is cleared as well as hidden, so the label holds nothing from an earlier refusal.
  gtk_widget_hide(label);
}

GtkWidget* fieldLabel(const char* mnemonicText, GtkWidget* target) {
  GtkWidget* label = gtk_label_new_with_mnemonic(mnemonicText);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), target);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  // The name is read back from the label after GTK has parsed the mnemonic, so the underscore is
  // not part of it.
  atk_object_set_name(gtk_widget_get_accessible(target), gtk_label_get_text(GTK_LABEL(label)));
  return label;
}

// A wrapping help text at the top left that takes the spare height.
GtkWidget* helpTextLabel(const char* text) {
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
  // Wraps at the width it is given rather than asking for its own.
  gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
  gtk_widget_set_hexpand(label, TRUE);
  gtk_widget_set_vexpand(label, TRUE);
  gtk_widget_set_margin_end(label, 8);
  return label;
}

GtkWidget* okCancelDialog(GtkWindow* parent, const std::string& title) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  if (parent) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    // Destroyed together with its parent, so the dialog does not stay open after the window it
    // belongs to is gone.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  }
  addStockButton(GTK_DIALOG(dialog), "gtk-cancel", GTK_RESPONSE_CANCEL);
  addStockButton(GTK_DIALOG(dialog), "gtk-ok", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  return dialog;
}

}  // namespace gtk
