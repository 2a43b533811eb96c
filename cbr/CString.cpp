/*
 * Turns escape notation into raw bytes in one pass, copying plain characters, decoding each
 * backslash escape and throwing InternalError on any malformed one.
 */
#include "cbr/CString.h"
#include "main/Errors.h"

#include <stdexcept>

namespace cbr {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

char simpleEscape(char c) {
  switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'v': return '\v';
    case 'b': return '\b';
    case 'r': return '\r';
    case 'f': return '\f';
    case 'a': return '\a';
    case '\\': return '\\';
    // 0 means no simple escape; a backslash-zero never gets here because the octal branch takes it
    // first.
    default: return 0;
  }
}

}  // namespace

std::string unescapeCString(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i++];
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash with nothing after it is as malformed as one followed by a stray letter.
    if (i >= text.size()) throw InternalError("CString(86)");
    c = text[i];
    if (isOctal(c)) {
      int value = 0;
      // Up to three octal digits: "\101" gives 65, and "\1019" gives 65 followed by '9'.
      for (int digits = 0; digits < 3 && i < text.size() && isOctal(text[i]); ++digits) value = value * 8 + (text[i++] - '0');
      if (value > 255) throw InternalError("CString(28)");
      out += static_cast<char>(value);
    } else if (c == 'x') {
      ++i;
      int value = 0;
      int digits = 0;
      for (; digits < 2 && i < text.size() && hexValue(text[i]) >= 0; ++digits) value = value * 16 + hexValue(text[i++]);
      if (digits == 0) throw InternalError("CString(42)");
      // One or two hex digits only: "\x41" gives 65, while a third digit as in "\x414" throws.
      if (i < text.size() && hexValue(text[i]) >= 0) throw InternalError("CString(60)");
      out += static_cast<char>(value);
    } else if (char simple = simpleEscape(c)) {
      out += simple;
      ++i;
    } else {
      // Any other character after a backslash, such as "\q", is malformed.
      throw InternalError("CString(86)");
    }
  }
  return out;
}

}  // namespace cbr
