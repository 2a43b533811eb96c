#pragma once
// A spin button for byte counts whose text is what the person typed: a text
// that is no number in range stays as typed (GTK would quietly put the old
// value back), so OK can read it and say what is wrong with it.
#include <gtk/gtk.h>

#include <cstdint>
#include <string>

namespace gtk {

GtkWidget* byteSpinButton(uint64_t upper, uint64_t value, uint64_t step = 1);
// Makes a layout's spin button one for byte counts, as byteSpinButton builds them.
void makeByteSpin(GtkWidget* spin, uint64_t upper, uint64_t value, uint64_t step = 1);
std::string spinText(GtkWidget* spin);
void setSpinValue(GtkWidget* spin, uint64_t value);

}  // namespace gtk
