#include <cinttypes>
#include <cstdio>

#include "main/Intl.h"
#include "main/Text.h"

namespace {

struct SizeUnit {
  double divisor;
  const char* name;
};

// The bounds stop one short of the value that would be written "1000.0" in the
// smaller unit, so a size never shows four digits before the point.
SizeUnit unitFor(uint64_t bytes) {
  if (bytes <= 999949ull) return {1e3, N_("KB")};
  if (bytes <= 999949999ull) return {1e6, N_("MB")};
  if (bytes <= 999949999999ull) return {1e9, N_("GB")};
  return {1e12, N_("TB")};
}

// Double precision on purpose: a float cannot tell 999,949,999 from 999,950,016,
// and the sizes just under a bound would come out as "1000.0".
std::string scaled(uint64_t value, double divisor) {
  double quotient = static_cast<double>(value) / divisor;
  const char* format = quotient < 10 ? "%.3f" : quotient < 100 ? "%.2f" : "%.1f";
  char text[64];
  std::snprintf(text, sizeof text, format, quotient);
  return text;
}

// The number right-aligned with blanks in a field of the width.
std::string padded(uint32_t value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%*u", width, value);
  return text;
}

}  // namespace

std::string formatCount(uint64_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIu64, n);
  return text;
}

std::string formatThousands(int64_t n) {
  // The magnitude as unsigned so that the most negative value has one too.
  uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string digits = formatCount(magnitude);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

std::string formatSize(uint64_t bytes) {
  if (bytes <= 999) return formatCount(bytes);
  SizeUnit unit = unitFor(bytes);
  return scaled(bytes, unit.divisor) + _(unit.name);
}

std::string formatProgress(uint64_t done, uint64_t total) {
  if (total < 1000) return formatText(_("%1 of %2"), formatCount(done), formatCount(total));
  SizeUnit unit = unitFor(total);
  return formatText(_("%1 of %2"), scaled(done, unit.divisor), scaled(total, unit.divisor)) + _(unit.name);
}

std::string formatDuration(uint32_t seconds) {
  uint32_t hours = seconds / 3600;
  uint32_t minutes = seconds / 60 % 60;
  if (hours != 0) {
    return padded(hours, 2) + " " + ngettext_tvx("hour", "hours", hours) + padded(minutes, 3) + " " +
           ngettext_tvx("minute", "minutes", minutes);
  }
  uint32_t rest = seconds % 60;
  return padded(minutes, 2) + " " + ngettext_tvx("minute", "minutes", minutes) + padded(rest, 3) + " " +
         ngettext_tvx("second", "seconds", rest);
}
