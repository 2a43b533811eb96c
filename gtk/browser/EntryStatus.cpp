/*
 * Maps a status grade to a word and a colour through one table indexed by the grade, builds the
 * status column's markup from them, and supplies the list's sort comparison. compareRows puts
 * folders first, compares by the column's key, then breaks ties with compareNamesFolded. Results
 * that must hold in both directions are flipped in advance to undo GTK's own reversal.
 */
#include "gtk/browser/EntryStatus.h"

#include "gtk/dialogs/MessageDialog.h"
#include "main/Intl.h"
#include "tree/Elem.h"
#include "tree/MapIterator.h"

namespace gtk {

namespace {

struct StatusLook {
  const char* word;
  const char* colour;
};

// Indexed directly by StatusGrade, so grades must fall within these five entries in this order.
// The words are only marked with N_ and are translated where they are shown.
constexpr StatusLook kLooks[] = {
    {N_("Excellent"), "#008000"}, {N_("Good"), "#B06813"},         {N_("Possible"), "#910092"},
    {N_("Poor"), "#FF0000"},      {N_("Unrecoverable"), "#FF0000"},
};

template <typename T>
int order(const T& a, const T& b) {
  // Three-way compare that uses only operator<, giving -1, 1 or 0.
  return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

const char* displayStatusWord(tree::StatusGrade grade) { return kLooks[grade].word; }
const char* displayStatusColour(tree::StatusGrade grade) { return kLooks[grade].colour; }

std::string statusMarkup(bool directory, tree::StatusGrade grade, bool deleted, const std::string& statusText) {
  // Only the technical part takes the "Deleted" prefix; the graded word is the same for deleted
  // entries.
  std::string technical = deleted ? std::string(_("Deleted")) + ": " + statusText : statusText;
  std::string shown;
  if (directory) {
    shown = escapeMarkup(_("Folder"));
  } else {
    shown = std::string("<span foreground=\"") + displayStatusColour(grade) + "\">" +
            escapeMarkup(_(displayStatusWord(grade))) + "</span>";
  }
  return shown + "  /  " + escapeMarkup(technical);
}

int compareRows(const RowKeys& a, const RowKeys& b, int column, bool descending) {
  // A result that must keep its direction is turned over when GTK will turn it.
  const int fixed = descending ? -1 : 1;
  if (a.directory != b.directory) return (a.directory ? -1 : 1) * fixed;
  int result = 0;
  switch (column) {
    case kSortSize:
      // Two folders tie on size here and fall through to the name.
      if (!a.directory) result = order(a.size, b.size);
      break;
    case kSortModified: {
      const bool aUnknown = a.time == tree::TIME_UNKNOWN;
      const bool bUnknown = b.time == tree::TIME_UNKNOWN;
      // A known time sorts before an unknown one in both directions.
      if (aUnknown != bUnknown) return (aUnknown ? 1 : -1) * fixed;
      result = order(a.time, b.time);
      break;
    }
    case kSortStatus:
      if (a.deleted != b.deleted) return (a.deleted ? 1 : -1) * fixed;
      result = order(a.statusCode, b.statusCode);
      break;
    default:
      break;
  }
  if (result != 0) return result;
  const int byName = tree::compareNamesFolded(a.name, b.name);
  const int sign = byName < 0 ? -1 : byName > 0 ? 1 : 0;
  // In the Name column the tie-break follows GTK's reversal. In other columns it is flipped first,
  // so after GTK reverses it, equal keys stay in ascending name order.
  return column == kSortName ? sign : sign * fixed;
}

}  // namespace gtk
