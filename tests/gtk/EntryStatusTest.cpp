// How the file browser words, colours and orders entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fat/FatMapIterator.h"
#include "gtk/browser/EntryStatus.h"
#include "tree/Elem.h"
#include "tree/MapIterator.h"

namespace {

using gtk::RowKeys;

TEST(EntryStatus, ColumnTextColoursFilesAndNamesFolders) {
  // A deleted linked (NTFS) file with code 0 is "Good" in its colour; the technical text follows.
  EXPECT_EQ(gtk::statusMarkup(false, tree::linkStatusGrade(tree::STATUS_VALID, true), true, "Valid"),
            "<span foreground=\"#B06813\">Good</span>  /  Deleted: Valid");
  EXPECT_EQ(gtk::statusMarkup(false, tree::fatStatusGrade(tree::STATUS_INVALID, true), true, "Possible FAT"),
            "<span foreground=\"#FF0000\">Poor</span>  /  Deleted: Possible FAT");
  // Every grade has its own word and colour.
  const std::pair<tree::StatusGrade, const char*> looks[] = {
      {tree::GRADE_EXCELLENT, "<span foreground=\"#008000\">Excellent</span>  /  x"},
      {tree::GRADE_POSSIBLE, "<span foreground=\"#910092\">Possible</span>  /  x"},
      {tree::GRADE_UNRECOVERABLE, "<span foreground=\"#FF0000\">Unrecoverable</span>  /  x"},
  };
  for (const auto& [grade, markup] : looks) EXPECT_EQ(gtk::statusMarkup(false, grade, false, "x"), markup);
  EXPECT_EQ(gtk::statusMarkup(true, tree::GRADE_EXCELLENT, false, "Valid FAT"), "Folder  /  Valid FAT");
  // Status texts are shown as text, never taken for markup.
  EXPECT_EQ(gtk::statusMarkup(true, tree::GRADE_EXCELLENT, false, "a<b"), "Folder  /  a&lt;b");
}

RowKeys file(const char* name, uint64_t size, uint32_t time = 100, int code = 0, bool deleted = false) {
  RowKeys keys;
  keys.name = name;
  keys.size = size;
  keys.time = time;
  keys.statusCode = code;
  keys.deleted = deleted;
  return keys;
}

RowKeys folder(const char* name) {
  RowKeys keys = file(name, 0);
  keys.directory = true;
  return keys;
}

// The names in the order GTK shows them: it sorts by the comparison and
// reverses the comparison's result for a descending order.
std::vector<std::string> shown(std::vector<RowKeys> rows, int column, bool descending) {
  std::stable_sort(rows.begin(), rows.end(), [&](const RowKeys& a, const RowKeys& b) {
    const int result = gtk::compareRows(a, b, column, descending);
    return (descending ? -result : result) < 0;
  });
  std::vector<std::string> names;
  for (const RowKeys& row : rows) names.push_back(row.name);
  return names;
}

TEST(EntryStatus, FoldersFirstAndTiesByNameInBothDirections) {
  const std::vector<RowKeys> rows = {file("b.txt", 10), folder("Zeta"), file("A.txt", 10), file("big", 99),
                                     folder("alpha")};
  EXPECT_EQ(shown(rows, gtk::kSortSize, false),
            (std::vector<std::string>{"alpha", "Zeta", "A.txt", "b.txt", "big"}));
  // Descending sizes: folders still first, equal sizes still by name ascending.
  EXPECT_EQ(shown(rows, gtk::kSortSize, true), (std::vector<std::string>{"alpha", "Zeta", "big", "A.txt", "b.txt"}));
  // The Name column itself turns over, folders staying on top.
  EXPECT_EQ(shown(rows, gtk::kSortName, true), (std::vector<std::string>{"Zeta", "alpha", "big", "b.txt", "A.txt"}));
}

TEST(EntryStatus, UnknownTimesAndDeletedEntriesGoLastBothWays) {
  const std::vector<RowKeys> byTime = {file("unknown", 1, tree::TIME_UNKNOWN), file("new", 1, 300),
                                       file("old", 1, 100)};
  EXPECT_EQ(shown(byTime, gtk::kSortModified, false), (std::vector<std::string>{"old", "new", "unknown"}));
  EXPECT_EQ(shown(byTime, gtk::kSortModified, true), (std::vector<std::string>{"new", "old", "unknown"}));

  const std::vector<RowKeys> byStatus = {file("gone", 1, 100, 0, true), file("found", 1, 100, 1),
                                         file("valid", 1, 100, 0)};
  EXPECT_EQ(shown(byStatus, gtk::kSortStatus, false), (std::vector<std::string>{"valid", "found", "gone"}));
  EXPECT_EQ(shown(byStatus, gtk::kSortStatus, true), (std::vector<std::string>{"found", "valid", "gone"}));
}

}  // namespace
