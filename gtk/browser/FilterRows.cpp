/*
 * Converts between a row's pair of hide and only flag bits and the dialog's three-way choice. Once
 * Only is picked, it keeps Hide from staying chosen in other rows.
 */
#include "gtk/browser/FilterRows.h"

#include "tree/StatusFilter.h"

namespace gtk {

using namespace tree;

FilterChoice initialChoice(const FilterRow& row, int flags) {
  if (flags & row.hideBit) return kChoiceHide;
  if (flags & row.onlyBit) return kChoiceOnly;
  return kChoiceNone;
}

void afterChoice(std::vector<FilterChoice>& choices, size_t chosen) {
  if (chosen >= choices.size() || choices[chosen] != kChoiceOnly) return;
  for (size_t i = 0; i < choices.size(); ++i)
    if (i != chosen && choices[i] == kChoiceHide) choices[i] = kChoiceNone;
}

int flagsFromChoices(const std::vector<FilterRow>& rows, const std::vector<FilterChoice>& choices,
                     bool hideEmptyFolders, int flags) {
  for (size_t i = 0; i < rows.size() && i < choices.size(); ++i) {
    // Both bits are cleared first, so a row moved from Hide to Only, or to nothing, loses its old
    // bit.
    flags &= ~(rows[i].hideBit | rows[i].onlyBit);
    if (choices[i] == kChoiceHide) flags |= rows[i].hideBit;
    if (choices[i] == kChoiceOnly) flags |= rows[i].onlyBit;
  }
  if (hideEmptyFolders) {
    flags |= FILTER_HIDE_EMPTY_FOLDERS;
  } else {
    flags &= ~FILTER_HIDE_EMPTY_FOLDERS;
  }
  return flags;
}

}  // namespace gtk
