#pragma once
// What a tree says about the state of an entry, and the filter bits the file
// browser, the reports and tvx select entries by. Which statuses exist and how
// good each one is depends on the tree: each map names its own criteria
// (Map::statusFilters), Filter dialog rows (Map::filterRows) and grades
// (Map::statusGrade), so that no front end has to know the file system.
#include <vector>

namespace tree {

// Status codes of an entry.
enum EntryStatus : int { STATUS_VALID = 0, STATUS_FOUND = 1, STATUS_INVALID = 2 };

// Status filter bits of the file browser: 0x1 hides empty folders; the pairs
// hide / only a property of files.
enum FilterFlags : int {
  FILTER_HIDE_EMPTY_FOLDERS = 0x1,
  FILTER_HIDE_UNREADABLE = 0x2,
  FILTER_ONLY_UNREADABLE = 0x4,
  FILTER_HIDE_DELETED = 0x8,
  FILTER_ONLY_DELETED = 0x10,
  FILTER_HIDE_SYSTEM = 0x20,
  FILTER_ONLY_SYSTEM = 0x40,
  FILTER_HIDE_STATUS1 = 0x80,  // TO; FAT: "Valid FAT"
  FILTER_ONLY_STATUS1 = 0x100,
  FILTER_HIDE_STATUS2 = 0x200,  // FROM; FAT: "Invalid FAT"
  FILTER_ONLY_STATUS2 = 0x400,
  FILTER_HIDE_STATUS3 = 0x800,  // GOOD; not used on FAT
  FILTER_ONLY_STATUS3 = 0x1000,
};

// One criterion of a tree's status filter: the bits that hide or keep only the
// files having it, its label in reports and dialogs, its word in tvx.
struct StatusFilter {
  int hideBit;
  int onlyBit;
  const char* label;  // untranslated
  const char* word;
};

// One row of the file browser's Filter dialog: its label with the mnemonic
// and the bits its Hide and Only choices set.
struct FilterRow {
  const char* label;  // untranslated
  int hideBit;
  int onlyBit;
};

// How recoverable an entry looks in the file browser, best first.
enum StatusGrade : int {
  GRADE_EXCELLENT = 0,
  GRADE_GOOD = 1,
  GRADE_POSSIBLE = 2,
  GRADE_POOR = 3,
  GRADE_UNRECOVERABLE = 4,
};

// The vocabulary of trees whose files are told apart by how their place was
// confirmed (GOOD, FROM, TO): criteria in the order the reports list them,
// the Filter dialog's rows and the grade of a status code.
std::vector<StatusFilter> linkStatusFilters();
std::vector<FilterRow> linkFilterRows();
StatusGrade linkStatusGrade(int code, bool deleted);

}  // namespace tree
