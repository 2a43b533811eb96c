/*
 * Helpers that substitute numbered arguments into text, split and trim strings, join and split
 * paths at the platform separator GLib names, and encode one code point as UTF-8. The functions
 * share no state and none calls another.
 */
#include <glib.h>

#include "main/Text.h"

// Each "%1" to "%5" takes the argument at its index, or "%?" when there is none. "%%" gives "%",
// and any other "%" is kept. For example, "%1 of %2" with the single argument "3" gives "3 of %?".
std::string formatTextN(const std::string& templ, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(templ.size() + 32);
  for (size_t i = 0; i < templ.size(); ++i) {
    char c = templ[i];
    // A "%" that is the last character has nothing after it, so it is copied as it stands.
    if (c != '%' || i + 1 >= templ.size()) {
      out += c;
      continue;
    }
    char next = templ[i + 1];
    if (next >= '1' && next <= '5') {
      size_t index = static_cast<size_t>(next - '1');
      out += index < args.size() ? args[index] : std::string("%?");
      ++i;
    } else if (next == '%') {
      out += '%';
      ++i;
    } else {
      out += '%';  // the following character is copied as ordinary text
    }
  }
  return out;
}

// Empty pieces are kept: "a,,b" split at "," gives "a", "", "b", and an empty text gives one empty
// piece. An empty separator returns the whole text as the only piece.
std::vector<std::string> splitList(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

std::string trim(const std::string& text, const std::string& characters) {
  size_t first = text.find_first_not_of(characters);
  // A text made only of the trimmed characters, or an empty text, gives the empty string.
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(characters);
  return text.substr(first, last - first + 1);
}

std::string joinPath(const std::string& a, const std::string& b) {
  // An empty directory gives b unchanged. A trailing separator on a is not doubled.
  if (a.empty()) return b;
  if (a.back() == G_DIR_SEPARATOR) return a + b;
  return a + G_DIR_SEPARATOR_S + b;
}

std::string dirName(const std::string& path) {
  size_t at = path.rfind(G_DIR_SEPARATOR);
  if (at == std::string::npos) return std::string();
  // A path with its only separator at the start, such as "/x", keeps the root; a path with no
  // separator gives "".
  if (at == 0) return G_DIR_SEPARATOR_S;
  return path.substr(0, at);
}

std::string baseName(const std::string& path) {
  size_t at = path.rfind(G_DIR_SEPARATOR);
  return at == std::string::npos ? path : path.substr(at + 1);
}

// For example, U+00E9 gives 0xC0|(0xE9>>6) = 0xC3 and then 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}
