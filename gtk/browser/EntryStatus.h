#pragma once
// How the file browser words and colours an entry's recoverability, and the
// one order its file list sorts by. Pure functions of an entry's values.
#include <cstdint>
#include <string>

#include "tree/StatusFilter.h"

namespace gtk {

// The grade of a file comes from its tree (tree::Map::statusGrade).
// Untranslated word of a grade and its colour.
const char* displayStatusWord(tree::StatusGrade grade);
const char* displayStatusColour(tree::StatusGrade grade);

// The "Status / Technical Information" column: "Folder" for a folder, else
// the coloured word of its grade; then "  /  " and the technical text (the
// status text, after "Deleted: " for a deleted entry). Pango markup.
std::string statusMarkup(bool directory, tree::StatusGrade grade, bool deleted, const std::string& statusText);

// What the list sorts by.
struct RowKeys {
  bool directory = false;
  uint64_t size = 0;
  uint32_t time = 0;
  int statusCode = 0;
  bool deleted = false;
  std::string name;
};

enum SortColumn : int { kSortName = 0, kSortSize = 1, kSortModified = 2, kSortStatus = 3 };

// The comparison GTK calls for column; GTK reverses it for a descending
// order, so the orders that must hold both ways are reversed here then.
// Folders come first; unknown times and deleted entries last; ties go by name,
// ascending in both directions except in the Name column itself.
int compareRows(const RowKeys& a, const RowKeys& b, int column, bool descending);

}  // namespace gtk
