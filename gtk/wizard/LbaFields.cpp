/*
 * Sets up and reads whole-number spin buttons that hold sector numbers from 0 to a limit.
 */
#include "gtk/wizard/LbaFields.h"

namespace gtk {

void setLbaLimit(GtkWidget* spin, uint64_t limit, uint64_t value) {
  gtk_spin_button_set_range(GTK_SPIN_BUTTON(spin), 0, double(limit));
  gtk_spin_button_set_increments(GTK_SPIN_BUTTON(spin), 1, 10);
  gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 0);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), double(value));
}

uint64_t lbaSpinValue(GtkWidget* spin) {
  // Takes text that has been typed but not yet committed into the value before reading it.
  gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
  const double value = gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin));
  // Zero or negative values give 0, and any fraction is dropped.
  return value <= 0 ? 0 : static_cast<uint64_t>(value);
}

}  // namespace gtk
