#include "gtk/dialogs/ByteSpin.h"

#include "gtk/dialogs/InputChecks.h"

namespace gtk {

namespace {

constexpr const char* kTypedKey = "tolvex-typed";

// Reads the text the way OK will; a text OK would refuse leaves the value
// alone and is remembered, so the output handler keeps it on screen.
gint onInput(GtkSpinButton* spin, gdouble* value, gpointer) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(spin));
  uint64_t bytes = 0;
  GtkAdjustment* adjustment = gtk_spin_button_get_adjustment(spin);
  if (parseByteCount(text, bytes) == ByteCount::kValid && double(bytes) <= gtk_adjustment_get_upper(adjustment)) {
    g_object_set_data(G_OBJECT(spin), kTypedKey, nullptr);
    *value = double(bytes);
  } else {
    g_object_set_data_full(G_OBJECT(spin), kTypedKey, g_strdup(text), g_free);
    *value = gtk_adjustment_get_value(adjustment);
  }
  return TRUE;
}

gboolean onOutput(GtkSpinButton* spin, gpointer) {
  const char* typed = static_cast<const char*>(g_object_get_data(G_OBJECT(spin), kTypedKey));
  if (!typed) {
    // Whole bytes without a decimal point or grouping.
    const std::string text = std::to_string(uint64_t(gtk_spin_button_get_value(spin) + 0.5));
    if (text != gtk_entry_get_text(GTK_ENTRY(spin))) gtk_entry_set_text(GTK_ENTRY(spin), text.c_str());
    return TRUE;
  }
  if (std::string(typed) != gtk_entry_get_text(GTK_ENTRY(spin))) gtk_entry_set_text(GTK_ENTRY(spin), typed);
  return TRUE;
}

// Typing again or the arrows start afresh.
void onChanged(GtkEditable* editable, gpointer) {
  const char* typed = static_cast<const char*>(g_object_get_data(G_OBJECT(editable), kTypedKey));
  if (typed && std::string(typed) != gtk_entry_get_text(GTK_ENTRY(editable)))
    g_object_set_data(G_OBJECT(editable), kTypedKey, nullptr);
}

}  // namespace

GtkWidget* byteSpinButton(uint64_t upper, uint64_t value, uint64_t step) {
  GtkWidget* spin = gtk_spin_button_new(nullptr, 1, 0);
  makeByteSpin(spin, upper, value, step);
  return spin;
}

void makeByteSpin(GtkWidget* spin, uint64_t upper, uint64_t value, uint64_t step) {
  GtkAdjustment* adjustment =
      gtk_adjustment_new(double(value), 0, double(upper), double(step), double(step) * 16, 0);
  gtk_spin_button_configure(GTK_SPIN_BUTTON(spin), adjustment, 1, 0);
  // Not numeric: a "-" or a letter must reach the text for OK to name it.
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), FALSE);
  gtk_spin_button_set_update_policy(GTK_SPIN_BUTTON(spin), GTK_UPDATE_ALWAYS);
  gtk_entry_set_activates_default(GTK_ENTRY(spin), TRUE);
  gtk_entry_set_width_chars(GTK_ENTRY(spin), 16);
  g_signal_connect(spin, "input", G_CALLBACK(onInput), nullptr);
  g_signal_connect(spin, "output", G_CALLBACK(onOutput), nullptr);
  g_signal_connect(spin, "changed", G_CALLBACK(onChanged), nullptr);
  gtk_entry_set_text(GTK_ENTRY(spin), std::to_string(value).c_str());
}

std::string spinText(GtkWidget* spin) { return gtk_entry_get_text(GTK_ENTRY(spin)); }

void setSpinValue(GtkWidget* spin, uint64_t value) {
  g_object_set_data(G_OBJECT(spin), kTypedKey, nullptr);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), double(value));
  gtk_entry_set_text(GTK_ENTRY(spin), std::to_string(value).c_str());
}

}  // namespace gtk
