#pragma once
// What a tree says about the state of an entry, and the filter bits the file
// browser, the reports and tvx select entries by. Which statuses exist depends
// on the tree: each map lists its own criteria (Map::statusFilters).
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

// The criteria of trees whose files are told apart by how their place was
// confirmed (GOOD, FROM, TO), in the order the reports list them.
std::vector<StatusFilter> linkStatusFilters();

}  // namespace tree
