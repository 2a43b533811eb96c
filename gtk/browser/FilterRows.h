#pragma once
// How the Filter dialog's choices map to and from the browser's status filter
// flags. Each tree names its own rows (tree::Map::filterRows).
#include <string>
#include <vector>

#include "tree/StatusFilter.h"

namespace gtk {

using tree::FilterRow;

// Each row's drop-down: nothing, "Hide" or "Only".
enum FilterChoice : int { kChoiceNone = 0, kChoiceHide = 1, kChoiceOnly = 2 };

// What a row shows for the flags: Hide wins when both bits are set.
FilterChoice initialChoice(const FilterRow& row, int flags);
// Choosing Only in row `chosen` takes Hide back from every other row; rows
// showing Only or nothing keep it.
void afterChoice(std::vector<FilterChoice>& choices, size_t chosen);
// OK: each row's bits from its choice, then the empty-folder bit; bits of
// properties the kind has no row for stay as they were.
int flagsFromChoices(const std::vector<FilterRow>& rows, const std::vector<FilterChoice>& choices,
                     bool hideEmptyFolders, int flags);

}  // namespace gtk
