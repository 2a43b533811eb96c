// The small windows' rules that need no window: help topics and addresses,
// the Preferences' language and checks, the about text, the text window's
// repair of bytes that are not UTF-8.
#include <gtest/gtest.h>

#include "gtk/HelpTopics.h"
#include "gtk/app/AboutWindow.h"
#include "gtk/dialogs/PreferencesForm.h"
#include "gtk/dialogs/TextWindow.h"
#include "main/Settings.h"
#include "support/TestUtil.h"

namespace {

// parseHelpIds reads comma-separated topic:file pairs and trims the blanks around each part. It
// drops and logs any entry that has no colon or more than one.
TEST(HelpTopics, MapFallbackAndAddress) {
  testutil::clearLog();
  // "broken" has no colon and "a:b:c" has two, so only index, scan and filter survive; the tab and
  // spaces around the others are trimmed.
  const gtk::HelpMap map = gtk::parseHelpIds(" index : index.html ,\tscan: scan.html#scan, broken, a:b:c, filter:f.html");
  EXPECT_EQ(map, (gtk::HelpMap{{"index", "index.html"}, {"scan", "scan.html#scan"}, {"filter", "f.html"}}));
  const std::string log = testutil::logText();
  EXPECT_NE(log.find("HelpBrowser(53):  broken\n"), std::string::npos) << log;
  EXPECT_NE(log.find("HelpBrowser(53):  a:b:c\n"), std::string::npos) << log;

  struct Case {
    std::string topic;
    bool found;
    std::string file;
    std::string anchor;
  };
  // The anchor is split off the file with its '#' kept. An unknown topic still counts as found,
  // because it gets the index page and a log line.
  const Case cases[] = {
      {"scan", true, "scan.html", "#scan"},
      {"index", true, "index.html", ""},
      {"unknown", true, "index.html", ""},  // falls back to the index
  };
  for (const Case& c : cases) {
    gtk::HelpPage page;
    EXPECT_EQ(gtk::helpPage(map, c.topic, page), c.found) << c.topic;
    EXPECT_EQ(page.file, c.file) << c.topic;
    EXPECT_EQ(page.anchor, c.anchor) << c.topic;
  }
  EXPECT_NE(testutil::logText().find("HelpBrowser(64): unknown\n"), std::string::npos);
  gtk::HelpPage page;
  testutil::clearLog();
  // This map has no "index" entry, so an unknown topic has nothing to fall back to: helpPage
  // returns false and adds a second log line.
  EXPECT_FALSE(gtk::helpPage(gtk::HelpMap{{"scan", "s.html"}}, "tree", page));
  EXPECT_NE(testutil::logText().find("HelpBrowser(64): tree\nHelpBrowser(66)\n"), std::string::npos);

  EXPECT_EQ(gtk::helpAddress("/opt/tolvex/lib/locale/en/scan.html", "#scan"),
            "file:///opt/tolvex/lib/locale/en/scan.html#scan");
  // The blank becomes %20 and the '#' inside the file name becomes %23, so it is not read as the
  // start of an anchor.
  EXPECT_EQ(gtk::helpAddress("/opt/my help/a#b.html", ""), "file:///opt/my%20help/a%23b.html");
}

TEST(Preferences, LanguageOfTheFiveCharsets) {
  EXPECT_EQ(gtk::matchingDriveLanguage({"CP932", "932", "CP932", "CP932", "EUC_JP"}), 2);
  EXPECT_EQ(gtk::matchingDriveLanguage({"CP932", "932", "CP932", "CP932", "EUC_JQ"}), -1);
  EXPECT_EQ(gtk::matchingDriveLanguage(gtk::driveLanguageFields(3)), 3);
  EXPECT_EQ(gtk::driveLanguageFields(1)[4], "ISO8859-15");
}

// Starting from a form that passes, each case spoils one value. checkPreferences must then give a
// message and name the field to point at; the charset fields are numbered from kPrefCharset by
// position.
TEST(Preferences, RefusedValuesChangeNothing) {
  testutil::TempDir dir;
  gtk::PreferencesForm good;
  good.temporaryDirectory = dir.path();
  good.charsets = gtk::driveLanguageFields(0);
  good.fileSizeLimit = "4096";
  struct Case {
    const char* what;
    void (*change)(gtk::PreferencesForm&);
    int field;
  };
  const Case cases[] = {
      {"a folder that is not there", [](gtk::PreferencesForm& f) { f.temporaryDirectory += "/missing"; },
       gtk::kPrefTemporary},
      {"an empty folder name", [](gtk::PreferencesForm& f) { f.temporaryDirectory.clear(); }, gtk::kPrefTemporary},
      {"an unknown OEM charset", [](gtk::PreferencesForm& f) { f.charsets[0] = "CP99999"; }, gtk::kPrefCharset},
      {"an unknown code page", [](gtk::PreferencesForm& f) { f.charsets[1] = "abc"; }, gtk::kPrefCharset + 1},
      {"an empty ID3v2 charset", [](gtk::PreferencesForm& f) { f.charsets[4].clear(); }, gtk::kPrefCharset + 4},
      {"a negative size limit", [](gtk::PreferencesForm& f) { f.fileSizeLimit = "-1"; }, gtk::kPrefSizeLimit},
      {"a size limit too large", [](gtk::PreferencesForm& f) { f.fileSizeLimit = "1000000000000"; },
       gtk::kPrefSizeLimit},
  };
  EXPECT_EQ(gtk::checkPreferences(good).message, "");
  for (const Case& c : cases) {
    // A fresh copy of good for each case keeps the changes from piling up, so each refusal traces
    // to one change.
    gtk::PreferencesForm form = good;
    c.change(form);
    const gtk::PreferencesError error = gtk::checkPreferences(form);
    EXPECT_FALSE(error.message.empty()) << c.what;
    EXPECT_EQ(error.field, c.field) << c.what;
  }
}

// Writes a form through storePreferences and reads it back with preferencesOf. resetDefaults at
// the end puts the shared Settings instance back for later tests; EXPECT failures do not stop the
// test, so it still runs.
TEST(Preferences, OkStoresEveryValue) {
  Settings& settings = Settings::instance();
  const gtk::PreferencesForm before = gtk::preferencesOf(settings);
  testutil::TempDir dir;
  gtk::PreferencesForm form = before;
  form.stackTrace = true;
  form.filterInvalid = false;
  form.readErrorMode = 1;
  form.temporaryDirectory = dir.path();
  form.charsets = gtk::driveLanguageFields(2);
  form.fileSizeLimit = "123456";
  gtk::storePreferences(form, settings);
  const gtk::PreferencesForm after = gtk::preferencesOf(settings);
  EXPECT_TRUE(after.stackTrace);
  EXPECT_FALSE(after.filterInvalid);
  EXPECT_EQ(after.readErrorMode, 1);
  EXPECT_EQ(after.temporaryDirectory, dir.path());
  EXPECT_EQ(after.charsets, gtk::driveLanguageFields(2));
  EXPECT_EQ(after.fileSizeLimit, "123456");
  settings.resetDefaults();
}

// Only the first %s is filled, and the inserted text is escaped for markup ('<' becomes &lt;). A
// second %s and a %n stay as literal text.
TEST(AboutText, OnePlaceholderFilledAndEscaped) {
  EXPECT_EQ(gtk::splashText("<b>Version %s</b>", "v1"), "<b>Version v1</b>");
  EXPECT_EQ(gtk::splashText("%s and %s %n", "a<b"), "a&lt;b and %s %n");
  EXPECT_EQ(gtk::splashText("no placeholder", "x"), "no placeholder");
}

// Every byte that does not belong to a complete UTF-8 sequence becomes '?'. The cut three-byte
// sequence E6 97 at the end gives two question marks, and an embedded NUL becomes one too.
TEST(TextWindow, BytesThatAreNotUtf8BecomeQuestionMarks) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"a\xff" "b\xfe", "a?b?"},
      {"cut \xe6\x97", "cut ??"},
      {std::string("nul\0in", 6), "nul?in"},
  };
  for (const Case& c : cases) EXPECT_EQ(gtk::textForView(c.in), c.out);
}

}  // namespace
