// The Filter dialog's rows per kind of tree and the flags its choices make.
#include <gtest/gtest.h>

#include "gtk/FilterRows.h"
#include "tree/StatusFilter.h"

namespace {

using namespace gtk;

TEST(FilterRows, RowsPerKind) {
  EXPECT_EQ(filterRows(FsKind::FAT).size(), 5u);
  EXPECT_EQ(filterRows(FsKind::NTFS).size(), 6u);
  EXPECT_EQ(filterRows(FsKind::Found).size(), 4u);
  EXPECT_STREQ(filterRows(FsKind::FAT)[0].label, "Files with _Valid FAT");
  EXPECT_EQ(filterRows(FsKind::FAT)[0].hideBit, 0x80);
  EXPECT_STREQ(filterRows(FsKind::NTFS)[1].label, "_Found Files");
  EXPECT_EQ(filterRows(FsKind::NTFS)[1].onlyBit, 0x400);
  EXPECT_STREQ(filterRows(FsKind::Found)[2].label, "Poor _Files");
  EXPECT_EQ(filterRows(FsKind::Found)[2].hideBit, 0x80);
}

TEST(FilterRows, ChoicesFromFlagsAndBack) {
  const std::vector<FilterRow> ntfs = filterRows(FsKind::NTFS);
  // Both bits of a row show Hide; OK without a change keeps only the hide bit.
  const int flags = 0x800 | 0x1000 | 0x1;
  std::vector<FilterChoice> choices;
  for (const FilterRow& row : ntfs) choices.push_back(initialChoice(row, flags));
  EXPECT_EQ(choices[0], kChoiceHide);
  EXPECT_EQ(choices[1], kChoiceNone);
  EXPECT_EQ(flagsFromChoices(ntfs, choices, true, flags), 0x800 | 0x1);
  EXPECT_EQ(flagsFromChoices(ntfs, choices, false, flags), 0x800);

  // Found files have no deleted or system rows: those bits stay as they were.
  const std::vector<FilterRow> found = filterRows(FsKind::Found);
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
