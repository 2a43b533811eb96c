/*
 * Checks cbr::unescapeCString against a table. Each case must either decode to exact bytes or
 * throw std::runtime_error whose message is the expected module tag.
 */
#include "cbr/CString.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct EscapeCase {
  std::string text;
  std::string bytes;  // expected result when error is empty
  std::string error;
};

TEST(PatternEscapes, DecodeOrRejectWithTheirModuleLine) {
  using namespace std::string_literals;
  // The cases pin the rules. \x takes one or two hex digits ("\x4g" gives 0x04 then "g"), and a
  // third hex digit is an error. An octal escape takes up to three digits ("\1012" gives "A" then
  // "2"), and values above \377 are rejected. Unknown escapes and a trailing backslash are
  // rejected too.
  const std::vector<EscapeCase> cases = {
      {"\\xFF\\xD8\\xFF", "\xFF\xD8\xFF", ""},
      {"\\x4", "\x04", ""},
      {"\\x4g", "\x04g", ""},
      {"\\xaB", "\xAB", ""},
      {"PK\\x03\\x04", "PK\x03\x04", ""},
      {"\\n\\t\\v\\b\\r\\f\\a\\\\", "\n\t\v\b\r\f\a\\", ""},
      {"\\0", "\0"s, ""},
      {"II*\\0", "II*\0"s, ""},
      {"\\101\\1012", "AA2", ""},
      {"\\377", "\xFF", ""},
      {"\\7x", "\x07x", ""},
      {"plain text", "plain text", ""},
      {"", "", ""},
      {"\\400", "", "CString(28)"},
      {"\\777", "", "CString(28)"},
      {"\\x", "", "CString(42)"},
      {"\\xg", "", "CString(42)"},
      {"\\x414", "", "CString(60)"},
      {"\\xFFa", "", "CString(60)"},
      {"\\q", "", "CString(86)"},
      {"\\8", "", "CString(86)"},
      {"abc\\", "", "CString(86)"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.error.empty()) {
      EXPECT_EQ(cbr::unescapeCString(c.text), c.bytes);
      continue;
    }
    try {
      cbr::unescapeCString(c.text);
      // Reached only when the call returned instead of throwing.
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

}  // namespace
