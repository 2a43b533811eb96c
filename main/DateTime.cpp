/*
 * Converts between time_t and date text in three styles: ISO year-month-day, German day.month.year
 * and the default US month/day/year with a twelve-hour clock. formatDateTime writes the date, then
 * optionally a space and the time. parseDateTime reads exactly that shape back, checks the field
 * ranges and lets mktime turn the local fields into a time_t, giving -1 on any failure.
 */
#include <cstdio>
#include <cstring>

#include "main/Intl.h"
#include "main/Locale.h"
#include "main/Text.h"

namespace {

struct StyleFormat {
  const char* date;   // strftime form
  const char* parse;  // scanf form, fields in the order of the date
  bool twelveHour;
};

StyleFormat formatOf(DateStyle style) {
  switch (style) {
    case DateStyle::ISO:
      return {"%Y-%m-%d", "%04u-%02u-%02u", false};
    case DateStyle::German:
      return {"%d.%m.%Y", "%02u.%02u.%04u", false};
    case DateStyle::US:
      break;
  }
  return {"%m/%d/%Y", "%02u/%02u/%04u", true};
}

struct Fields {
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The three date numbers in the order the style writes them.
bool readDate(const std::string& text, DateStyle style, Fields& f) {
  unsigned a = 0, b = 0, c = 0;
  // The %02u width caps a field at two digits but does not require two, so a one-digit day also
  // matches here; the fixed text lengths checked afterwards reject that shorter text.
  if (std::sscanf(text.c_str(), formatOf(style).parse, &a, &b, &c) != 3) return false;
  switch (style) {
    case DateStyle::ISO:
      f.year = a, f.month = b, f.day = c;
      break;
    case DateStyle::German:
      f.day = a, f.month = b, f.year = c;
      break;
    case DateStyle::US:
      f.month = a, f.day = b, f.year = c;
      break;
  }
  return true;
}

bool readTime(const std::string& text, DateStyle style, Fields& f) {
  bool twelveHour = formatOf(style).twelveHour;
  // The date takes 10 characters and the time starts after one space at offset 11. Eight time
  // characters make 19 in all, and an am/pm suffix makes 21.
  if (text.size() != (twelveHour ? 21u : 19u)) return false;
  if (std::sscanf(text.c_str() + 11, "%02u:%02u:%02u", &f.hour, &f.minute, &f.second) != 3) return false;
  if (!twelveHour) return true;
  std::string half = text.substr(19);
  // formatDateTime writes afternoon hours as 00 to 11 followed by pm, so adding 12 restores 12 to
  // 23. A text hour of 12 with pm becomes 24, which inRange refuses.
  if (half == "pm") {
    f.hour += 12;
  } else if (half != "am") {
    return false;
  }
  return true;
}

// The bounds are coarse: day 31 passes for every month, and mktime then carries the surplus into
// the following month.
bool inRange(const Fields& f) {
  return f.year >= 1900 && f.year <= 2100 && f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= 31 &&
         f.hour <= 23 && f.minute <= 59 && f.second <= 59;
}

}  // namespace

DateStyle dateStyleForLanguage(const std::string& language) {
  if (language == "ja") return DateStyle::ISO;
  if (language == "de") return DateStyle::German;
  return DateStyle::US;
}

DateStyle dateStyle() {
  // The style is computed once, at the first call, from the locale's language; a later locale
  // change does not alter it.
  static const DateStyle style = dateStyleForLanguage(Locale::instance().language());
  return style;
}

std::string formatDateTime(time_t time, bool withTime) { return formatDateTime(time, withTime, dateStyle()); }

std::string formatDateTime(time_t time, bool withTime, DateStyle style) {
  struct tm local;
  if (!localtime_r(&time, &local)) return std::string();
  StyleFormat format = formatOf(style);
  char text[64];
  size_t length = std::strftime(text, sizeof text, format.date, &local);
  std::string out(text, length);
  if (!withTime) return out;
  bool afternoon = local.tm_hour > 11;
  // Hours 12 to 23 become 00 to 11 with pm, while hours 0 to 11 keep their value with am. So
  // 14:05:09 is written "02:05:09pm", and midnight "00:00:00am".
  if (format.twelveHour && afternoon) local.tm_hour -= 12;
  length = std::strftime(text, sizeof text, " %H:%M:%S", &local);
  out.append(text, length);
  if (format.twelveHour) out += afternoon ? "pm" : "am";
  return out;
}

std::string formatTimeOrInvalid(time_t time) {
  if (time == static_cast<time_t>(-1)) return _("Invalid Time");
  return formatDateTime(time, true);
}

time_t parseDateTime(const std::string& text, bool withTime) { return parseDateTime(text, withTime, dateStyle()); }

time_t parseDateTime(const std::string& text, bool withTime, DateStyle style) {
  Fields f;
  if (!readDate(text, style, f)) return -1;
  // A date-only text must be exactly 10 characters long, so any trailing time text is refused.
  if (withTime ? !readTime(text, style, f) : text.size() != 10) return -1;
  if (!inRange(f)) return -1;
  struct tm local;
  std::memset(&local, 0, sizeof local);
  local.tm_year = static_cast<int>(f.year) - 1900;
  local.tm_mon = static_cast<int>(f.month) - 1;
  local.tm_mday = static_cast<int>(f.day);
  local.tm_hour = static_cast<int>(f.hour);
  local.tm_min = static_cast<int>(f.minute);
  local.tm_sec = static_cast<int>(f.second);
  // Let the library decide whether summer time applies: the text was written from
  // local time, and a fixed "no summer time" would move summer dates by an hour.
  local.tm_isdst = -1;
  return mktime(&local);
}
