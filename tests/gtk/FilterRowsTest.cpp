// The flags the Filter dialog's choices make. Which rows a tree has is the
// tree's own (tests/session/TreeVocabularyTest).
#include <gtest/gtest.h>

#include "gtk/browser/FilterRows.h"
#include "tree/StatusFilter.h"

namespace {

using namespace gtk;

TEST(FilterRows, ChoicesFromFlagsAndBack) {
  // The rows of a tree whose files are told apart by their links.
  const std::vector<FilterRow> ntfs = tree::linkFilterRows();
  // Both bits of a row show Hide; OK without a change keeps only the hide bit.
  const int flags = 0x800 | 0x1000 | 0x1;
  std::vector<FilterChoice> choices;
  for (const FilterRow& row : ntfs) choices.push_back(initialChoice(row, flags));
  EXPECT_EQ(choices[0], kChoiceHide);
  EXPECT_EQ(choices[1], kChoiceNone);
  EXPECT_EQ(flagsFromChoices(ntfs, choices, true, flags), 0x800 | 0x1);
  EXPECT_EQ(flagsFromChoices(ntfs, choices, false, flags), 0x800);

  // Found files have no deleted or system rows: those bits stay as they were.
  const std::vector<FilterRow> found = {
      {"_Good Files", tree::FILTER_HIDE_STATUS3, tree::FILTER_ONLY_STATUS3},
      {"_Possible Files", tree::FILTER_HIDE_STATUS2, tree::FILTER_ONLY_STATUS2},
      {"Poor _Files", tree::FILTER_HIDE_STATUS1, tree::FILTER_ONLY_STATUS1},
      {"Files With Sector _Errors", tree::FILTER_HIDE_UNREADABLE, tree::FILTER_ONLY_UNREADABLE},
  };
  const int kept = tree::FILTER_HIDE_DELETED | tree::FILTER_ONLY_SYSTEM;
  std::vector<FilterChoice> foundChoices = {kChoiceOnly, kChoiceNone, kChoiceHide, kChoiceNone};
  EXPECT_EQ(flagsFromChoices(found, foundChoices, false, kept | 0x200 | 0x2),
            kept | tree::FILTER_ONLY_STATUS3 | tree::FILTER_HIDE_STATUS1);
}

TEST(FilterRows, OnlyTakesHideBackFromTheOtherRows) {
  std::vector<FilterChoice> choices = {kChoiceOnly, kChoiceHide, kChoiceOnly, kChoiceHide, kChoiceNone};
  afterChoice(choices, 0);
  EXPECT_EQ(choices, (std::vector<FilterChoice>{kChoiceOnly, kChoiceNone, kChoiceOnly, kChoiceNone, kChoiceNone}));
  // Choosing Hide changes no other row.
  choices = {kChoiceHide, kChoiceOnly, kChoiceHide};
  afterChoice(choices, 0);
  EXPECT_EQ(choices, (std::vector<FilterChoice>{kChoiceHide, kChoiceOnly, kChoiceHide}));
}

}  // namespace
