#pragma once
// The sector-number fields of the scan and clone pages: whole-number spin
// buttons from 0 to a limit, and captions that name them for assistive
// technologies as well as on screen.
#include <gtk/gtk.h>

#include <cstdint>

namespace gtk {

GtkWidget* lbaSpinButton(uint64_t limit, uint64_t value = 0);
// A layout's spin button given the range lbaSpinButton gives its own.
void setLbaLimit(GtkWidget* spin, uint64_t limit, uint64_t value = 0);
// The field's value, with what is typed but not yet taken counted.
uint64_t lbaSpinValue(GtkWidget* spin);
// A label for caption (untranslated; translated here) that names the widget.
GtkWidget* captionFor(const char* caption, GtkWidget* widget);

}  // namespace gtk
