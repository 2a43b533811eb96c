#pragma once
// The dialogs that set what the file browser looks for, ticks and shows:
// Find File, Select By Mask and Filter. Each edits a value the browser owns
// and says whether it was confirmed; the browser does the rest.
#include <gtk/gtk.h>

#include <string>

#include "gtk/browser/FilterRows.h"
#include "gtk/browser/FindCriteria.h"

namespace gtk {

bool runFindDialog(GtkWindow* parent, FindCriteria& criteria);
bool runMaskDialog(GtkWindow* parent, std::string& mask);
// Without a parent, centred on the screen; F1 opens the help topic "filter".
// rows: the tree's own (tree::Map::filterRows).
bool runFilterDialog(int& flags, const std::vector<FilterRow>& rows);

}  // namespace gtk
