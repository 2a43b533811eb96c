/*
 * Describes the Filter dialog's rows for each tree kind as pairs of hide and only status bits. It
 * reads each row's choice from the current flags and writes choices back into them. Choosing Only
 * in one row withdraws Hide from the others, and the empty-folder bit is set or cleared
 * separately.
 */
#include "gtk/FilterRows.h"

#include "main/Intl.h"
#include "tree/StatusFilter.h"

namespace gtk {

using namespace tree;

std::vector<FilterRow> filterRows(FsKind kind) {
  switch (kind) {
    case FsKind::FAT:
      // A status bit means different things per kind: here STATUS1 is the valid-FAT row, while
      // under NTFS it is Invalid Files.
      return {
          {N_("Files with _Valid FAT"), FILTER_HIDE_STATUS1, FILTER_ONLY_STATUS1},
          {N_("_Deleted Files"), FILTER_HIDE_DELETED, FILTER_ONLY_DELETED},
          {N_("_System Files"), FILTER_HIDE_SYSTEM, FILTER_ONLY_SYSTEM},
          {N_("Files With _Invalid FAT"), FILTER_HIDE_STATUS2, FILTER_ONLY_STATUS2},
          {N_("Files With Sector _Errors"), FILTER_HIDE_UNREADABLE, FILTER_ONLY_UNREADABLE},
      };
    case FsKind::NTFS:
      return {
          {N_("_Good Files"), FILTER_HIDE_STATUS3, FILTER_ONLY_STATUS3},
          {N_("_Found Files"), FILTER_HIDE_STATUS2, FILTER_ONLY_STATUS2},
          {N_("_Deleted Files"), FILTER_HIDE_DELETED, FILTER_ONLY_DELETED},
          {N_("_System Files"), FILTER_HIDE_SYSTEM, FILTER_ONLY_SYSTEM},
          {N_("_Invalid Files"), FILTER_HIDE_STATUS1, FILTER_ONLY_STATUS1},
          {N_("Files With Sector _Errors"), FILTER_HIDE_UNREADABLE, FILTER_ONLY_UNREADABLE},
      };
    // Every kind other than FAT and NTFS gets these four rows.
    default:
      return {
          {N_("_Good Files"), FILTER_HIDE_STATUS3, FILTER_ONLY_STATUS3},
          {N_("_Possible Files"), FILTER_HIDE_STATUS2, FILTER_ONLY_STATUS2},
          {N_("Poor _Files"), FILTER_HIDE_STATUS1, FILTER_ONLY_STATUS1},
          {N_("Files With Sector _Errors"), FILTER_HIDE_UNREADABLE, FILTER_ONLY_UNREADABLE},
      };
  }
}

FilterChoice initialChoice(const FilterRow& row, int flags) {
  if (flags & row.hideBit) return kChoiceHide;
  if (flags & row.onlyBit) return kChoiceOnly;
  return kChoiceNone;
}

void afterChoice(std::vector<FilterChoice>& choices, size_t chosen) {
  // Nothing changes unless chosen is in range and now shows Only.
  if (chosen >= choices.size() || choices[chosen] != kChoiceOnly) return;
  for (size_t i = 0; i < choices.size(); ++i)
    if (i != chosen && choices[i] == kChoiceHide) choices[i] = kChoiceNone;
}

int flagsFromChoices(const std::vector<FilterRow>& rows, const std::vector<FilterChoice>& choices,
                     bool hideEmptyFolders, int flags) {
  // Stops at the shorter of the two vectors, so rows without a choice leave their bits as they
  // were.
  for (size_t i = 0; i < rows.size() && i < choices.size(); ++i) {
    // Both bits are cleared first, so a row moving from Hide to Only ends with only its only bit
    // set.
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
