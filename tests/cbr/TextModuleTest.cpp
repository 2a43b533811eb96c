// HTML and XML pages end after the closing tag of their root element.
#include <gtest/gtest.h>

#include "ModuleTestUtil.h"

namespace {

TEST(TextModule, EndsAfterTheRootsClosingTag) {
  // The loop makes the page longer than 3000 bytes, so its closing tag comes in a later piece.
  std::string longPage = "<!DOCTYPE html>\n<html><head><title>  Long\n  Page </title></head><body>";
  while (longPage.size() < 3000) longPage += "<p>Some text that goes on and on.</p>\n";
  longPage += "</BODY></HTML>\n";
  // after is appended to text before measuring. size is the expected length, counted from the
  // start.
  struct Case {
    const char* label;
    std::string text;
    std::string after;
    bool accepted;
    size_t size;
    const char* type;
    const char* name;
  };
  // The page is 27 bytes. The CR and the first LF make 29, and the second LF is left out. The XML
  // is 54 bytes, and the space after it makes 55, without the 0x01.
  const std::vector<Case> cases = {
      {"CR and two LFs: two of them kept", "<html><body>x</body></html>", "\r\n\n", true, 29, "html", ""},
      {"closing tag across two pieces", longPage, std::string(10, '\0'), true, longPage.size(), "html", "Long Page"},
      {"XML root element", "<?xml version=\"1.0\"?>\n<library a=\"1\"><book/></library>", " \x01", true, 55, "xml", ""},
      {"XML with a style-sheet instruction first", "<?xml version=\"1.0\"?><?xml-stylesheet href=\"a\"?><r></r>", "", false, 0,
       "", ""},
      {"binary bytes before the closing tag", "<html><body>x" + std::string(600, '\0') + "</html>", "", false, 0, "", ""},
      {"no closing tag in the window", "<html><body>" + std::string(2000, 'x'), "", false, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Runs the text module's check and measure over the bytes.
    const testcbr::Measured m = testcbr::measure("text", testcbr::bytesOf(c.text + c.after));
    // check must take every one of these starts, even those that measuring then refuses.
    EXPECT_TRUE(m.checked);
    ASSERT_EQ(m.accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(m.size, c.size);
      EXPECT_EQ(m.type, c.type);
      // The title's inner whitespace is collapsed and its ends are trimmed, giving "Long Page".
      EXPECT_EQ(m.name, c.name);
    }
  }
}

}  // namespace
