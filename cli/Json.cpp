#include "cli/Json.h"

#include <glib.h>

#include <cstdio>

#include "main/Text.h"

namespace cli {

std::string jsonString(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string utf8 = valid;
  g_free(valid);
  std::string out = "\"";
  for (const gchar* at = utf8.c_str(); *at; at = g_utf8_next_char(at)) {
    const gunichar c = g_utf8_get_char(at);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (changesTextUnseen(c)) {
      // Escaped even where JSON would allow them raw, for whoever reads it on a terminal.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out.append(at, static_cast<size_t>(g_utf8_next_char(at) - at));
    }
  }
  return out + "\"";
}

}  // namespace cli
