#pragma once
// The Filter dialog's rows for each kind of tree and how their choices map to
// and from the browser's status filter flags.
#include <string>
#include <vector>

#include "ondisk/FsTypes.h"

namespace gtk {

struct FilterRow {
  const char* label;  // untranslated, with its mnemonic
  int hideBit;
  int onlyBit;
};

// The rows in order: five for FAT, six for NTFS, four for any other kind.
std::vector<FilterRow> filterRows(FsKind kind);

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
