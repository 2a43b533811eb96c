/*
 * Writes the head of a report: the translated title, the current date, the map's drive
 * information, optionally its file-system information and the active filter, and last a dashed
 * column line. reportColumnLine places each label by padding with dashes to a fixed column,
 * counted in characters rather than bytes, so translated labels still line up.
 */
#include "tree/ReportHeader.h"

#include <ctime>
#include <string>

#include "main/Intl.h"
#include "tree/MapIterator.h"

namespace tree {

namespace {

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "Größe" is 7 bytes but 5
// characters.
size_t utf8Length(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Pads the line with "-" up to the column, then adds " label ".
void place(std::string& line, const std::string& label, size_t column) {
  const size_t length = utf8Length(line);
  // A line already at or past the column gets no dashes, so a long translation pushes the label
  // right instead of being cut.
  if (length < column) line.append(column - length, '-');
  line += " " + label + " ";
}

void writeFilter(std::ostream& stream, const std::vector<StatusFilter>& criteria, int flags) {
  stream << _("Filters applied to create the listing below") << ":\n";
  for (const StatusFilter& c : criteria) {
    // Hide is checked first, so it is shown when both bits are set.
    const char* mark = (flags & c.hideBit) ? _("Hide") : (flags & c.onlyBit) ? _("Only") : _("----");
    stream << "[" << mark << "] " << _(c.label) << "\n";
  }
  stream << "[" << ((flags & FILTER_HIDE_EMPTY_FOLDERS) ? "x" : " ") << "] " << _("Hide Empty Folders") << "\n\n";
}

}  // namespace

// Worked: "-- Name " is 8 characters, then 24 dashes reach column 32 for " Size ", then Date
// starts at column 46; without a date, MD5 takes column 46 instead.
std::string reportColumnLine(bool withDate, bool withMd5, bool withAddressAndStatus) {
  std::string line;
  place(line, _("Name"), 2);
  place(line, _("Size"), 32);
  size_t column = 46;
  if (withDate) {
    place(line, _("Date"), column);
    column += 20;
  }
  if (withMd5) {
    place(line, _("MD5"), column);
    column += 20;
  }
  if (withAddressAndStatus) {
    const std::string address = _("Address");
    const size_t length = utf8Length(address);
    // Right-aligns "Address" over the address column whatever its translation.
    const size_t at = column + 7 > length ? column + 7 - length : 0;
    place(line, address + " / " + _("LBA"), at);
    column += 21;
    place(line, _("Status"), column);
  }
  return line + "--\n";
}

void writeReportHeader(std::ostream& stream, Map& map, const char* title, int filterFlags, bool withFilter,
                       bool withDate, bool withMd5, bool withAddressAndStatus) {
  stream << _(title) << "\n\n";
  const time_t now = time(nullptr);
  char date[64] = "";
  // ctime_r ends its text with a newline, so the date line is followed by a blank line; 64 bytes
  // is more than the 26 that ctime_r needs.
  if (!ctime_r(&now, date)) date[0] = '\0';
  stream << _("Date") << ": " << date << "\n";
  map.driveInformation(stream);
  if (withAddressAndStatus) {
    map.fsInformation(stream);
    stream << "\n\n";
  }
  if (withFilter) writeFilter(stream, map.statusFilters(), filterFlags);
  stream << reportColumnLine(withDate, withMd5, withAddressAndStatus);
}

}  // namespace tree
