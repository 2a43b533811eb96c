#pragma once
// What Find File looks for, how the Find File dialog's fields become it, and
// the walk that finds the next matching file in a tree.
#include <cstdint>
#include <string>

#include "main/Text.h"
#include "tree/Map.h"

namespace gtk {

struct FindCriteria {
  std::string text = "*.txt";  // the name contains it (wildcards allowed), case-insensitively
  bool dateRange = false;
  uint32_t from = 315532800;  // 1980-01-01 00:00:00 UTC
  uint32_t to = 1577836800;   // 2020-01-01 00:00:00 UTC
};

enum FindField : int { kFindText, kFindFrom, kFindTo };

struct FindInputError {
  FindField field = kFindText;
  std::string message;  // translated
};

// The dialog's OK: stores the fields into criteria and returns true, or
// returns false with the field to focus and why, leaving criteria unchanged.
// Dates are read with time of day in the given style. Without the date range
// the dates are not checked; a date that reads is kept, one that does not
// leaves the stored one, so the stored pair stays valid for the next opening.
bool readFindInput(const std::string& text, bool dateRange, const std::string& fromText, const std::string& toText,
                   FindCriteria& criteria, FindInputError& error, DateStyle style = dateStyle());

// The next visible file after `start` in depth-first pre-order (into a folder,
// then on to its siblings, then up), or from the ROOT entry when start is
// null, whose name contains the text (case-insensitively, wildcards allowed)
// and, with the date range, whose time lies in it inclusive. Folders never
// match; a folder reached a second time (a damaged tree that loops) is not
// walked again.
bool findNextFile(tree::Map& map, const tree::ElemRef* start, const FindCriteria& criteria, tree::ElemRef& found);

}  // namespace gtk
