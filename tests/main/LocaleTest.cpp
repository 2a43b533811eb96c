/*
 * Tests Locale's choice of language from the environment and the language folders, its fallback to
 * English for localized files, and how the chosen language sets Settings' code-page defaults and
 * charset hooks. LanguageDir makes a temporary folder with one subfolder per language. LocaleTest
 * clears the test log around each test and holds a ScopedLocaleEnv for the whole test. Locale and
 * Settings are process-wide, so the tests set them back before they end.
 */
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ScopedEnv.h"
#include "support/TestUtil.h"
#include "main/Locale.h"
#include "main/Settings.h"
#include "main/Text.h"

namespace {

// A language folder with the given language subfolders.
class LanguageDir {
 public:
  explicit LanguageDir(const std::vector<std::string>& languages) {
    for (const std::string& language : languages) g_mkdir(dir_.file(language).c_str(), 0755);
  }
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& relative) const { return dir_.file(relative); }

 private:
  testutil::TempDir dir_;
};

// Leaves the process-wide Locale as a run without a language folder has it.
class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override { testutil::clearLog(); }
  void TearDown() override {
    // The locale variables are still cleared here: the language becomes "en".
    Locale::instance().init(std::string());
    testutil::clearLog();
  }
  ScopedLocaleEnv env_;
};

}  // namespace

TEST_F(LocaleTest, ChoosesLanguageFromPlatformNameWithFallbacks) {
  LanguageDir dir({"de", "en", "ja", "pt_BR"});
  struct Case {
    const char* variable;
    const char* value;
    std::string language;
    std::string log;
  };
  // The codeset and any @ modifier are dropped. A full name whose folder is missing logs
  // Locale(44) and falls back to its bare language. When neither folder exists, Locale(50) is also
  // logged and "en" is chosen. A C locale or no variable logs Locale(40) and gives "en".
  const Case cases[] = {
      {"LC_ALL", "de_DE.UTF-8", "de", "Locale(44): de_DE\n"},
      {"LC_ALL", "de_DE@euro", "de", "Locale(44): de_DE\n"},
      {"LC_MESSAGES", "ja", "ja", ""},
      {"LANG", "pt_BR.UTF-8", "pt_BR", ""},
      // A bare language stays although its folder is missing.
      {"LANG", "pt", "pt", "Locale(44): pt\n"},
      {"LC_ALL", "fr_FR.UTF-8", "en", "Locale(44): fr_FR\nLocale(50): fr\n"},
      {"LC_ALL", "C.UTF-8", "en", "Locale(40)\n"},
      {"LANG", nullptr, "en", "Locale(40)\n"},
  };
  for (const Case& c : cases) {
    // Restored at the end of each pass, so no case's variable leaks into the next; with a null
    // value the case expects what a missing variable gives.
    ScopedEnv variable(c.variable, c.value);
    testutil::clearLog();
    Locale::instance().init(dir.path());
    EXPECT_EQ(Locale::instance().language(), c.language) << c.variable << "=" << (c.value ? c.value : "");
    EXPECT_EQ(testutil::logText(), c.log) << c.variable << "=" << (c.value ? c.value : "");
    EXPECT_EQ(Locale::instance().localeDirectory(), dir.path());
  }
}

TEST_F(LocaleTest, LcAllWinsOverLang) {
  LanguageDir dir({"de", "ja"});
  ScopedEnv lang("LANG", "ja_JP.UTF-8");
  // Set after LANG, but LC_ALL decides whatever LANG holds.
  ScopedEnv all("LC_ALL", "de_DE.UTF-8");
  Locale::instance().init(dir.path());
  EXPECT_EQ(Locale::instance().language(), "de");
}

TEST_F(LocaleTest, LocalizedFileFallsBackToEnglishWithoutChecking) {
  LanguageDir dir({"de", "en", "pt"});
  testutil::writeText(dir.file("de/help.html"), "Hilfe");

  ScopedEnv all("LC_ALL", "de_DE.UTF-8");
  Locale::instance().init(dir.path());
  testutil::clearLog();
  // The file exists in the chosen language folder, so it is returned with nothing logged.
  EXPECT_EQ(Locale::instance().localizedFile("help.html"), dir.file("de/help.html"));
  EXPECT_EQ(testutil::logText(), "");

  // Nests inside the de_DE scope and is undone before it, so LC_ALL is restored in order.
  ScopedEnv pt("LC_ALL", "pt");
  Locale::instance().init(dir.path());
  testutil::clearLog();
  // en/help.html was never written: the English path is returned unchecked, and only the missing
  // pt path is logged.
  EXPECT_EQ(Locale::instance().localizedFile("help.html"), dir.file("en/help.html"));
  EXPECT_EQ(testutil::logText(), "Locale(63): " + dir.file("pt/help.html") + "\n");
}

TEST_F(LocaleTest, JapaneseChoosesTheJapaneseDriveRow) {
  LanguageDir dir({"ja"});
  ScopedEnv all("LC_ALL", "ja_JP.UTF-8");
  Locale::instance().init(dir.path());
  ASSERT_EQ(Locale::instance().language(), "ja");

  std::string savedCharset = destinationCharset();
  Settings& settings = Settings::instance();
  std::vector<std::string> decoder;
  std::vector<std::string> cbr;
  Settings::setOemCharsetHook([&](const std::string& charset) { decoder.push_back(charset); });
  Settings::setCbrCharsetsHook([&](const std::string& arj, const std::string& v1, const std::string& v2) {
    cbr = {arj, v1, v2};
  });
  // With no argument the defaults follow Locale's language, here "ja", which gives row CP932 and
  // calls both hooks.
  settings.resetDefaults();
  EXPECT_EQ(settings.oemCharset(), "CP932");
  EXPECT_EQ(settings.codepage(), "932");
  EXPECT_EQ(destinationCharset(), "UTF-8");  // names on the Destination stay UTF-8 whatever the code page
  EXPECT_EQ(decoder, std::vector<std::string>{"CP932"});
  EXPECT_EQ(cbr, (std::vector<std::string>{"CP932", "CP932", "EUC_JP"}));

  // A Preferences change reaches the decoder; Japanese names still reach the Destination whole.
  settings.setOemCharset("CP866");
  // The code page changes alone; the destination charset stays UTF-8.
  settings.setCodepage("850");
  EXPECT_EQ(decoder.back(), "CP866");
  EXPECT_EQ(settings.codepage(), "850");
  EXPECT_EQ(destinationCharset(), "UTF-8");
  EXPECT_EQ(destinationRoundTrip("Ørsted 日本語"), "Ørsted 日本語");

  // The hooks capture decoder and cbr by reference, so they are removed before those locals go out
  // of scope.
  Settings::setOemCharsetHook(nullptr);
  Settings::setCbrCharsetsHook(nullptr);
  // Leaves English defaults and the saved charset for the tests that follow.
  settings.resetDefaults("en");
  setDestinationCharset(savedCharset);
}

TEST(Settings, DefaultsAndDriveLanguageTable) {
  struct Case {
    const char* language;
    size_t row;
    const char* oem;
    const char* codepage;
    const char* id3v1;
    const char* id3v2;
  };
  // Rows match the exact code only: "de_DE" and "zh_TW" fall back to row 0, the English defaults.
  const Case cases[] = {
      {"en", 0, "CP437", "437", "CP437", "ISO8859-1"},
      {"de", 1, "CP850", "850", "CP850", "ISO8859-15"},
      {"de_DE", 0, "CP437", "437", "CP437", "ISO8859-1"},
      {"ja", 2, "CP932", "932", "CP932", "EUC_JP"},
      {"ru", 3, "CP866", "866", "CP1251", "CP1251"},
      {"zh_CH", 4, "CP950", "950", "CP950", "CP950"},
      {"zh_TW", 0, "CP437", "437", "CP437", "ISO8859-1"},
  };
  std::string savedCharset = destinationCharset();
  Settings& settings = Settings::instance();
  for (const Case& c : cases) {
    EXPECT_EQ(driveLanguageRow(c.language), c.row) << c.language;
    settings.resetDefaults(c.language);
    EXPECT_EQ(settings.oemCharset(), c.oem);
    EXPECT_EQ(settings.codepage(), c.codepage);
    EXPECT_EQ(destinationCharset(), "UTF-8");
    EXPECT_EQ(settings.arjNameCharset(), c.oem);
    EXPECT_EQ(settings.mp3Id3v1Charset(), c.id3v1);
    EXPECT_EQ(settings.mp3Id3v2Charset(), c.id3v2);
  }
  // Row 3 is the Russian row, the one that uses CP1251 for both ID3 charsets.
  EXPECT_STREQ(driveLanguages()[3].name, "Russian");

  // Non-default values are set first, so the checks below show that resetDefaults overwrites them.
  settings.setFileSizeLimit(1);
  settings.setFilterInvalidFileSystems(false);
  settings.resetDefaults("en");
  EXPECT_TRUE(settings.filterInvalidFileSystems());
  EXPECT_FALSE(settings.stackTraceAtException());
  EXPECT_EQ(settings.readErrorMode(), 0);
  EXPECT_EQ(settings.fileSizeLimit(), 2147483647);
  EXPECT_EQ(settings.temporaryDirectory(), g_get_tmp_dir());
  EXPECT_EQ(settings.temporaryDirectoryName(), "Temporary Directory");
  setDestinationCharset(savedCharset);
}
