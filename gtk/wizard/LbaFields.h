#pragma once
// The sector-number fields of the scan and clone pages' layouts: whole-number
// spin buttons from 0 to a limit the code knows only once the Source is open.
#include <gtk/gtk.h>

#include <cstdint>

namespace gtk {

void setLbaLimit(GtkWidget* spin, uint64_t limit, uint64_t value = 0);
// The field's value, with what is typed but not yet taken counted.
uint64_t lbaSpinValue(GtkWidget* spin);

}  // namespace gtk
