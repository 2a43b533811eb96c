/*
 * Tests the feed parser and the version comparison. Each feed body is parsed into an entry
 * pre-filled with sentinel values. On success all four fields must equal the expected ones. On
 * failure every field must stay a sentinel, and the log must hold exactly the listed lines.
 * Version texts are compared byte by byte as unsigned values, and equal text is not newer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestUtil.h"
#include "update/UpdateFeed.h"

namespace {

// One table row: ok is the expected return, expected is checked only when ok is true, and log is
// the exact log text.
struct FeedCase {
  const char* name;
  std::string body;
  bool ok;
  FeedEntry expected;
  std::string log;
};

// A well-formed enclosure with its four attributes in the order the cases show is required:
// version, url, length, releaseNotesUrl.
const char* const kGoodEnclosure =
    "<enclosure version=\"Tolvex v120101\" url=\"http://updates.tolvex.invalid/tolvex-setup.run\" "
    "length=\"1234567\" releaseNotesUrl=\"http://updates.tolvex.invalid/notes.html\"/>";

TEST(UpdateFeed, ReadsTheFirstEnclosureOrFailsWithItsLine) {
  const FeedEntry good{"Tolvex v120101", "http://updates.tolvex.invalid/tolvex-setup.run", 1234567,
                       "http://updates.tolvex.invalid/notes.html"};
  // The cases show the parser's rules. Only the first "<enclosure" counts, and its attributes must
  // follow it in order. Other attributes may sit between them, and values may be empty. Length is
  // plain decimal from 0 up to 4294967295. No closing "/>" is needed, but a closing quote is.
  // Blanks around '=' are refused.
  const std::vector<FeedCase> cases = {
      {"a whole feed", std::string("<rss><channel><item>") + kGoodEnclosure + "</item></channel></rss>", true, good,
       ""},
      {"only the first enclosure counts",
       std::string(kGoodEnclosure) +
           "<enclosure version=\"Tolvex v999999\" url=\"http://x/y\" length=\"1\" releaseNotesUrl=\"http://x/n\"/>",
       true, good, ""},
      {"other attributes between and empty values",
       "<enclosure type=\"x\" version=\"\" title=\"t\" url=\"u\" length=\"0\" sparkle=\"1\" releaseNotesUrl=\"\">",
       true, FeedEntry{"", "u", 0, ""}, ""},
      {"largest 32-bit length", "<enclosure version=\"v\" url=\"u\" length=\"4294967295\" releaseNotesUrl=\"n\"",
       true, FeedEntry{"v", "u", 4294967295u, "n"}, ""},
      {"no enclosure", "<rss><item version=\"v\" url=\"u\" length=\"1\" releaseNotesUrl=\"n\"/></rss>", false, {},
       "Update(232)\n"},
      {"attributes before the enclosure do not count",
       "version=\"v\" url=\"u\" length=\"1\" releaseNotesUrl=\"n\" <enclosure/>", false, {},
       "Update(24)\nUpdate(239)\n"},
      {"url before version", "<enclosure url=\"u\" version=\"v\" length=\"1\" releaseNotesUrl=\"n\"/>", false, {},
       "Update(24)\nUpdate(245)\n"},
      {"no length", "<enclosure version=\"v\" url=\"u\" releaseNotesUrl=\"n\"/>", false, {},
       "Update(24)\nUpdate(251)\n"},
      {"no release notes", "<enclosure version=\"v\" url=\"u\" length=\"1\"/>", false, {},
       "Update(24)\nUpdate(257)\n"},
      {"version without closing quote", "<enclosure version=\"v", false, {}, "Update(30)\nUpdate(239)\n"},
      {"release notes without closing quote", "<enclosure version=\"v\" url=\"u\" length=\"1\" releaseNotesUrl=\"n",
       false, {}, "Update(30)\nUpdate(257)\n"},
      {"attribute name written with blanks", "<enclosure version = \"v\" url=\"u\" length=\"1\" releaseNotesUrl=\"n\"",
       false, {}, "Update(24)\nUpdate(239)\n"},
      {"length that is no number", "<enclosure version=\"v\" url=\"u\" length=\"12a\" releaseNotesUrl=\"n\"/>", false,
       {}, "Update(251)\n"},
      {"negative length", "<enclosure version=\"v\" url=\"u\" length=\"-1\" releaseNotesUrl=\"n\"/>", false, {},
       "Update(251)\n"},
      {"length past 32 bits", "<enclosure version=\"v\" url=\"u\" length=\"4294967296\" releaseNotesUrl=\"n\"/>",
       false, {}, "Update(251)\n"},
      {"empty body", "", false, {}, "Update(232)\n"},
  };
  for (const FeedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Sentinel values, so a failed parse that wrote any field partly would show.
    FeedEntry entry{"untouched", "untouched", 7, "untouched"};
    testutil::clearLog();
    EXPECT_EQ(parseUpdateFeed(c.body, entry), c.ok);
    // On failure the expected entry is the same sentinel, so a failure must leave every field as
    // it was.
    const FeedEntry& expected = c.ok ? c.expected : FeedEntry{"untouched", "untouched", 7, "untouched"};
    EXPECT_EQ(entry.version, expected.version);
    EXPECT_EQ(entry.url, expected.url);
    EXPECT_EQ(entry.length, expected.length);
    EXPECT_EQ(entry.releaseNotesUrl, expected.releaseNotesUrl);
    EXPECT_EQ(testutil::logText(), c.log);
  }
}

TEST(UpdateFeed, OnlyAGreaterVersionTextIsNewer) {
  struct Case {
    const char* feed;
    const char* current;
    bool newer;
  };
  // The same text with a suffix is greater, as with "v110714a" against "v110714". An empty feed
  // version is never newer.
  const std::vector<Case> cases = {
      {"Tolvex v110801", "Tolvex v110714", true},
      {"Tolvex v110714", "Tolvex v110714", false},
      {"Tolvex v110701", "Tolvex v110714", false},
      {"Tolvex v110714a", "Tolvex v110714", true},
      // Byte by byte, not by number: "v9" sorts after "v10".
      {"Tolvex v9", "Tolvex v10", true},
      {"Tolvex v10", "Tolvex v9", false},
      // Bytes are unsigned: a high byte is greater than any ASCII one.
      {"Tolvex v\xc3\xa9", "Tolvex vz", true},
      {"", "Tolvex v110714", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.feed) + " / " + c.current);
    EXPECT_EQ(isNewerVersion(c.feed, c.current), c.newer);
  }
}

}  // namespace
