#include "gtk/wizard/LbaFields.h"

#include "main/Intl.h"

namespace gtk {

GtkWidget* lbaSpinButton(uint64_t limit, uint64_t value) {
  GtkWidget* spin = gtk_spin_button_new_with_range(0, double(limit), 1);
  gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 0);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), double(value));
  gtk_widget_set_hexpand(spin, TRUE);
  return spin;
}

void setLbaLimit(GtkWidget* spin, uint64_t limit, uint64_t value) {
  gtk_spin_button_set_range(GTK_SPIN_BUTTON(spin), 0, double(limit));
  gtk_spin_button_set_increments(GTK_SPIN_BUTTON(spin), 1, 10);
  gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 0);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), double(value));
}

uint64_t lbaSpinValue(GtkWidget* spin) {
  gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
  const double value = gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin));
  return value <= 0 ? 0 : static_cast<uint64_t>(value);
}

GtkWidget* captionFor(const char* caption, GtkWidget* widget) {
  GtkWidget* label = gtk_label_new(_(caption));
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), widget);
  atk_object_set_name(gtk_widget_get_accessible(widget), _(caption));
  return label;
}

}  // namespace gtk
