/*
 * Checks the report header that writeReportHeader produces for three combinations of file-system
 * kind, filter flags and optional columns. Each header must start with the title and a date line.
 * The drive ID must come before the file-system line and before any filter block. The header must
 * end exactly in the expected line of column labels.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tree/FakeMap.h"
#include "tree/MapIterator.h"
#include "tree/ReportHeader.h"

namespace {

// Builds a minimal fake map of the given kind, writes the header into a string stream and returns
// the whole text, so each case can be searched and compared.
std::string header(FsKind kind, int flags, bool withFilter, bool withDate, bool withMd5, bool withAddress) {
  faketree::FakeMap map(100, {{100, {tree::KEY_TOP, {}}}}, {}, false, kind);
  std::ostringstream out;
  tree::writeReportHeader(out, map, "Title", flags, withFilter, withDate, withMd5, withAddress);
  return out.str();
}

}  // namespace

// The header is shared by the recovery report and the listings; its parts
// come in a fixed order and the column labels sit at fixed columns.
TEST(RecoverReportHeader, PartsInOrderAndColumnsAligned) {
  struct Case {
    FsKind kind;
    int flags;
    bool withFilter, withDate, withMd5, withAddress;
    std::string filter;   // empty: no filter block
    std::string columns;
  };
  const std::vector<Case> cases = {
      {FsKind::FAT, 0, false, true, false, false, "",
       "-- Name ------------------------ Size -------- Date --\n"},
      {FsKind::NTFS, tree::FILTER_HIDE_DELETED | tree::FILTER_ONLY_STATUS3 | tree::FILTER_HIDE_EMPTY_FOLDERS,
       true, false, false, true,
       "Filters applied to create the listing below:\n[Only] Good Files\n[----] Found Files\n"
       "[Hide] Deleted Files\n"
       "[----] System Files\n[----] Invalid Files\n[----] Files With Sector Errors\n[x] Hide Empty Folders\n\n",
       "-- Name ------------------------ Size -------- Address / LBA ------ Status --\n"},
      {FsKind::FAT, tree::FILTER_ONLY_UNREADABLE | tree::FILTER_HIDE_STATUS2, true, true, true, false,
       "Filters applied to create the listing below:\n[----] Files with Valid FAT\n[----] Deleted Files\n"
       "[----] System Files\n[Hide] Files With Invalid FAT\n[Only] Files With Sector Errors\n"
       "[ ] Hide Empty Folders\n\n",
       "-- Name ------------------------ Size -------- Date -------------- MD5 --\n"},
  };
  for (const Case& c : cases) {
    const std::string text = header(c.kind, c.flags, c.withFilter, c.withDate, c.withMd5, c.withAddress);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.rfind("Title\n\nDate: ", 0), 0u);
    const size_t drive = text.find("ID: ");
    // The file-system line ends in "fake" plus a blank line, and the check below expects it only
    // in headers built with the address column.
    const size_t fs = text.find("fake\n\n");
    // Searching for the whole filter block checks every flag line and their order in one match;
    // the result stays npos when a case expects no block.
    const size_t filter = c.filter.empty() ? std::string::npos : text.find(c.filter);
    ASSERT_NE(drive, std::string::npos);
    EXPECT_EQ(fs != std::string::npos, c.withAddress);
    if (c.withAddress) {
      EXPECT_LT(drive, fs);
    }
    EXPECT_EQ(text.find("Filters applied") != std::string::npos, !c.filter.empty());
    if (!c.filter.empty()) {
      ASSERT_NE(filter, std::string::npos);
      EXPECT_LT(drive, filter);
    }
    ASSERT_GE(text.size(), c.columns.size());
    // The column line must close the text, so nothing may follow it; for example, the first FAT
    // case, with a date column and no MD5, ends in "-- Date --\n".
    EXPECT_EQ(text.substr(text.size() - c.columns.size()), c.columns);
  }
}
