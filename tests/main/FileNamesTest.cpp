/*
 * Tests the file-name helpers: safeFileName with its forbidden characters and reserved device
 * names, shortening a name to a byte or character budget while keeping its end, choosing a free
 * numbered variant, passing names through the destination charset, and wildcard matching. Each
 * test checks a table of cases in a loop. GLib's g_utf8_validate confirms that names shortened by
 * bytes stay valid UTF-8. The DestinationRoundTrip fixture saves the process-wide destination
 * charset and puts it back after its test.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "main/Text.h"
#include "main/Wildcard.h"

TEST(SafeFileName, ReplacesForbiddenCharactersAndReservedNames) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"", "_"},
      {"a:b", "a_b"},
      {"q\"*/:<>?\\|z", "q_________z"},
      {std::string("tab\there\x01\x1f", 10), "tab_here__"},
      {"con", "co_"},
      {"CoN", "Co_"},
      {"aux", "au_"},
      {"NUL", "NU_"},
      {"COM1", "COM_"},
      {"lpt9", "lpt_"},
      {"LPT", "LPT"},
      {"COM10", "COM10"},
      {"con.txt", "con.txt"},
      {"name.", "name_"},
      {"name ", "name_"},
      {"...", ".._"},
      {"Grüße \xff.txt", "Grüße \xff.txt"},  // bytes from 128 on are left alone
  };
  for (const Case& c : cases) EXPECT_EQ(safeFileName(c.name), c.expected) << c.name;
}

TEST(ShortenNames, KeepTheEndAndNeverSplitACharacter) {
  struct Case {
    std::string name;
    size_t n;
    std::string bytes;  // shortenBytes
    std::string chars;  // shortenChars
  };
  // The "~" counts toward the budget: "abcdefghij" with 5 keeps "~" and the last four bytes.
  // "ääää" is 8 bytes but 4 characters, so a budget of 5 cuts it by bytes but not by characters.
  const Case cases[] = {
      {"short", 5, "short", "short"},
      {"abcdefghij", 5, "~ghij", "~ghij"},
      {"abcdefghij", 1, "~", "~"},
      // Four two-byte characters (8 bytes).
      {"ääää", 5, "~ää", "ääää"},
      {"ääää", 4, "~ä", "ääää"},
      {"ääää", 3, "~ä", "~ää"},
      {"ääää", 2, "~", "~ä"},
      // Three-byte characters: no character starts in the last byte.
      {"日本語", 2, "~", "~語"},
      {"日本語テキスト", 10, "~キスト", "日本語テキスト"},
      {"日本語テキスト", 4, "~ト", "~キスト"},
      {"a\xe2\x82\xac" "b", 3, "~b", "a\xe2\x82\xac" "b"},
  };
  for (const Case& c : cases) {
    std::string bytes = shortenBytes(c.name, c.n);
    EXPECT_EQ(bytes, c.bytes) << c.name << " " << c.n;
    // The bound is at least 1, so there is always room for the "~".
    EXPECT_LE(bytes.size(), std::max<size_t>(c.n, 1));
    EXPECT_TRUE(g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) << bytes;
    EXPECT_EQ(shortenChars(c.name, c.n), c.chars) << c.name << " " << c.n;
  }
  // Bytes that are not UTF-8 are counted without reading past the end.
  EXPECT_EQ(shortenChars("\x80\x80" "abc", 2), "~c");
}

TEST(UniqueName, TakesTheFirstFreeNumberedVariant) {
  const std::string dir = "/dest";
  struct Case {
    std::string name;
    std::set<std::string> taken;
    unsigned limit;
    bool found;
    std::string expected;
  };
  // The number goes before the last extension, and a variant is tried only up to the limit. With
  // limit 2, a-1 and a-2 are taken, so the call fails and leaves the name unchanged.
  const Case cases[] = {
      {"a.txt", {}, 999, true, "a.txt"},
      {"a.txt", {"a.txt"}, 999, true, "a-1.txt"},
      {"a.txt", {"a.txt", "a-1.txt", "a-2.txt"}, 999, true, "a-3.txt"},
      {"archive", {"archive"}, 999, true, "archive-1"},
      {"a.b.c", {"a.b.c"}, 999, true, "a.b-1.c"},
      // A dot in a directory part is not an extension.
      {"dir.d/file", {"dir.d/file"}, 999, true, "dir.d/file-1"},
      {"a.txt", {"a.txt", "a-1.txt", "a-2.txt"}, 2, false, "a.txt"},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    // exists receives the full path; dropping "/dest/" turns it back into the name that is looked
    // up in taken.
    auto exists = [&](const std::string& path) { return c.taken.count(path.substr(dir.size() + 1)) != 0; };
    EXPECT_EQ(uniqueName(dir, name, exists, c.limit), c.found) << c.name;
    EXPECT_EQ(name, c.expected);
  }
}

class DestinationRoundTrip : public ::testing::Test {
 protected:
  // Restores the charset saved when the fixture was built, so other tests keep their setting.
  ~DestinationRoundTrip() override { setDestinationCharset(saved_); }
  std::string saved_ = destinationCharset();
};

TEST_F(DestinationRoundTrip, KeepsWhatTheCharsetHoldsAndEscapesTheRest) {
  struct Case {
    const char* charset;
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"ISO8859-1", "Grüße.txt", "Grüße.txt"},
      {"ISO8859-1", "price €5", "price \\u20ac5"},
      {"ISO8859-1", "日本", "\\u65e5\\u672c"},
      {"CP437", "Grüße.txt", "Grüße.txt"},
      {"CP437", "café €", "café \\u20ac"},
      {"CP437", "ñandú", "ñandú"},
      {"CP437", "Ætna", "Ætna"},
      {"CP437", "Ørsted", "\\u00d8rsted"},
      // Not UTF-8: each bad byte becomes "_", the rest of the name stays.
      {"CP437", "abc\xff" "def", "abc_def"},
      {"ISO8859-1", "\xc3", "_"},
      {"UTF-8", "Title \xe9t\xe9.html", "Title _t_.html"},
      {"ISO8859-1", "", ""},
  };
  for (const Case& c : cases) {
    setDestinationCharset(c.charset);
    EXPECT_EQ(destinationRoundTrip(c.name), c.expected) << c.charset << " " << c.name;
  }
  // The escape's backslash then becomes harmless on the Destination.
  setDestinationCharset("CP437");
  // safeFileName turns the escape's backslash into "_", giving "_u20ac".
  EXPECT_EQ(safeFileName(destinationRoundTrip("€.txt")), "_u20ac.txt");
}

TEST(Wildcard, MatchesCaseInsensitivelyByCharacter) {
  struct Case {
    const char* mask;
    std::string name;
    bool match;
  };
  // Case is folded per character, including Ä and Cyrillic letters, and "?" stands for one whole
  // UTF-8 character.
  const Case cases[] = {
      {"*.txt", "README.TXT", true},
      {"*.TXT", "notes.txt", true},
      {"*.txt", "notes.txt.bak", false},
      {"?.txt", "ä.txt", true},  // "?" is one character, not one byte
      {"??.txt", "ä.txt", false},
      {"ÄRGER*", "ärger.doc", true},
      {"*ФАЙЛ*", "мой файл.doc", true},
      {"a?c", "abbc", false},
      {"a*c", "abbc", true},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"*.jpg", "\xff\xfe.JPG", true},  // not UTF-8: still compared, never read past the end
      {"*\xe6", "x\xe6", true},
  };
  for (const Case& c : cases) EXPECT_EQ(wildcardMatch(c.mask, c.name), c.match) << c.mask << " " << c.name;

  WildcardMask mask("*photo?.JPG");
  EXPECT_TRUE(mask.matches("Holiday PHOTO1.jpg"));
  // "?" takes exactly one character, so "10" before ".jpg" does not match.
  EXPECT_FALSE(mask.matches("photo10.jpg"));
  WildcardMask moved = std::move(mask);
  // The moved-to mask keeps the pattern and its case folding.
  EXPECT_TRUE(moved.matches("photo2.jpg"));
}

TEST(Wildcard, HasWildcardsSeesStarAndQuestionMarkOnly) {
  EXPECT_TRUE(hasWildcards("*.txt"));
  EXPECT_TRUE(hasWildcards("größe?"));
  EXPECT_FALSE(hasWildcards("plain name.txt"));
  // Brackets are not treated as wildcards.
  EXPECT_FALSE(hasWildcards("[a-z]"));
  EXPECT_FALSE(hasWildcards(""));
}
