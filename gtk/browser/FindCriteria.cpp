#include "gtk/browser/FindCriteria.h"

#include <set>

#include "main/Intl.h"
#include "main/Wildcard.h"
#include "tree/Elem.h"
#include "tree/MapIterator.h"

namespace gtk {

namespace {

// Tree times are unsigned 32-bit seconds with all ones meaning unknown.
constexpr time_t kLastTreeTime = time_t(0xFFFFFFFEu);

bool readDate(const std::string& text, DateStyle style, uint32_t& value) {
  const time_t parsed = parseDateTime(text, true, style);
  if (parsed < 0 || parsed > kLastTreeTime) return false;
  value = uint32_t(parsed);
  return true;
}

}  // namespace

bool readFindInput(const std::string& text, bool dateRange, const std::string& fromText, const std::string& toText,
                   FindCriteria& criteria, FindInputError& error, DateStyle style) {
  if (text.empty()) {
    error = {kFindText, _("Type all or part of the file name to look for.")};
    return false;
  }
  uint32_t from = criteria.from;
  uint32_t to = criteria.to;
  const bool fromRead = readDate(fromText, style, from);
  const bool toRead = readDate(toText, style, to);
  if (dateRange) {
    const std::string example = formatDateTime(time_t(criteria.from), true, style);
    if (!fromRead) {
      error = {kFindFrom, formatText(_("\"%1\" is not a date and time between 1970 and 2106. Write it like %2."),
                                     fromText, example)};
      return false;
    }
    if (!toRead) {
      error = {kFindTo, formatText(_("\"%1\" is not a date and time between 1970 and 2106. Write it like %2."), toText,
                                   example)};
      return false;
    }
    if (to < from) {
      error = {kFindTo, _("The date range ends before it starts.")};
      return false;
    }
  } else if (to < from) {
    // Unused now, but shown again next time: keep a pair that makes sense.
    from = criteria.from;
    to = criteria.to;
  }
  criteria.text = text;
  criteria.dateRange = dateRange;
  criteria.from = from;
  criteria.to = to;
  return true;
}

bool findNextFile(tree::Map& map, const tree::ElemRef* start, const FindCriteria& criteria, tree::ElemRef& found) {
  const WildcardMask pattern("*" + criteria.text + "*");
  const tree::ElemRef rootEntry{tree::KEY_TOP, 0};
  tree::IteratorHandle at = tree::createIterator(map, start ? *start : rootEntry, true, false);
  std::set<uint64_t> entered;
  // The walk steps once before it looks, so Find Next never stops where it
  // stands; the ROOT entry it starts from for Find File is a folder anyway.
  for (;;) {
    bool moved = false;
    if (at->isDirectory()) {
      tree::IteratorHandle inside = at->clone();
      if (inside->toFirstChild() && entered.insert(inside->ref().key).second) {
        at = inside;
        moved = true;
      }
    }
    while (!moved) {
      if (at->next()) {
        moved = true;
      } else if (!at->toParent()) {
        return false;
      }
    }
    if (at->isDirectory()) continue;
    if (criteria.dateRange && (at->time() < criteria.from || at->time() > criteria.to)) continue;
    if (!pattern.matches(at->name())) continue;
    found = at->ref();
    return true;
  }
}

}  // namespace gtk
