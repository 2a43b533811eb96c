// Names from a damaged or hostile disk, made safe to show and to use.
#include <glib.h>

#include <cstdio>

#include "main/Text.h"

namespace {

// Characters that change how the text around them is shown without being
// seen themselves: the bidirectional marks, embeddings, overrides and
// isolates. A right-to-left override turns "txt.exe" into what reads as an
// innocent extension.
bool isHiddenFormatting(gunichar c) {
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0x061C;
}

bool isControl(gunichar c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

std::string escaped(const char* form, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, form, value);
  return text;
}

// Calls visit(start, length, codePoint) for each character; a byte that starts
// no valid UTF-8 character comes as itself with codePoint -1.
template <typename Visit>
void eachCharacter(const std::string& text, Visit visit) {
  size_t at = 0;
  while (at < text.size()) {
    const gchar* start = text.data() + at;
    const gunichar c = g_utf8_get_char_validated(start, static_cast<gssize>(text.size() - at));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      visit(at, 1, -1L);
      ++at;
      continue;
    }
    const size_t length = static_cast<size_t>(g_utf8_next_char(start) - start);
    visit(at, length, static_cast<long>(c));
    at += length;
  }
}

}  // namespace

std::string displayText(const std::string& text, bool keepLayout) {
  std::string out;
  out.reserve(text.size());
  eachCharacter(text, [&](size_t at, size_t length, long c) {
    if (keepLayout && (c == '\n' || c == '\t'))
      out += static_cast<char>(c);
    else if (c < 0)
      out += escaped("\\x%02x", static_cast<unsigned char>(text[at]));
    else if (c == '\\')
      out += "\\\\";
    else if (c < 0x80 && isControl(static_cast<gunichar>(c)))
      out += escaped("\\x%02x", static_cast<unsigned>(c));
    else if (isControl(static_cast<gunichar>(c)) || isHiddenFormatting(static_cast<gunichar>(c)))
      out += escaped("\\u%04x", static_cast<unsigned>(c));
    else
      out.append(text, at, length);
  });
  return out;
}

std::string withoutHiddenFormatting(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  eachCharacter(name, [&](size_t at, size_t length, long c) {
    if (c >= 0 && (isHiddenFormatting(static_cast<gunichar>(c)) || (c >= 0x80 && c <= 0x9F)))
      out += '_';
    else
      out.append(name, at, length);
  });
  return out;
}
