/*
 * Tests that programInit, given a program folder in a temporary directory, reads its configuration
 * file, sets the program path and revision, picks the locale and message catalogue, and calls the
 * hooks in order, and that the text formatters then use the chosen language. The fixture's start
 * writes the configuration when given text, builds a one-element argv naming <dir>/Tolvex, and
 * runs programInit on the fixture's Config. TearDown resets the process-wide locale, text domain,
 * Locale singleton and data directory so that later tests see untranslated text. ExecutablePath
 * checks how a bare program name is resolved.
 */
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <string>
#include <vector>

#include "support/ScopedEnv.h"
#include "support/TestUtil.h"
#include "main/DataDirectory.h"
#include "main/Intl.h"
#include "main/Locale.h"
#include "main/ProgramInit.h"
#include "main/Text.h"

namespace {

// A program folder: <dir>/Tolvex with its configuration file and, when asked,
// the catalogues the build compiled under lib/locale.
class ProgramInitTest : public ::testing::Test {
 protected:
  void SetUp() override { testutil::clearLog(); }
  // setlocale, the text domain binding, the Locale singleton and the data directory all outlive
  // the fixture, so without this a later test in the same process would still see the German
  // catalogue.
  void TearDown() override {
    // The process goes back to the untranslated C locale the other tests expect.
    std::setlocale(LC_ALL, "C");
    bindtextdomain(TVX_TEXT_DOMAIN, TOLVEX_BIN_DIR "/lib/locale");
    textdomain(TVX_TEXT_DOMAIN);
    Locale::instance().init(std::string());
    setDataDirectory(std::string());
    testutil::clearLog();
  }

  // An empty configText writes no file, which is how the missing-configuration case is run; argv
  // must hold writable char*, so exe_ is a member whose buffer outlives the call.
  bool start(const std::string& configText, const ProgramInitHooks& hooks = ProgramInitHooks()) {
    if (!configText.empty()) testutil::writeText(dir_.file("Tolvex.cfg"), configText);
    exe_ = dir_.file("Tolvex");
    char* argv[] = {exe_.data(), nullptr};
    return programInit(config_, 1, argv, hooks);
  }

  testutil::TempDir dir_;
  ScopedLocaleEnv env_;
  Config config_;
  std::string exe_;
};

}  // namespace

TEST_F(ProgramInitTest, ConfiguredLocaleSelectsTheTranslatedCatalogue) {
  // Only the C.UTF-8 locale may exist on the machine; LANGUAGE then picks the
  // catalogue, as it does for a user whose system locale has no translation.
  if (!std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
  // The probe itself switches the locale, so C is restored at once; only programInit may switch
  // it, or the LC_ALL check below would prove nothing.
  std::setlocale(LC_ALL, "C");
  ASSERT_EQ(g_mkdir(dir_.file("lib").c_str(), 0755), 0);
  // The build's compiled catalogues appear under <dir>/lib/locale, which the localeDirectory check
  // below expects programInit to choose.
  ASSERT_EQ(symlink(TOLVEX_BIN_DIR "/lib/locale", dir_.file("lib/locale").c_str()), 0);
  ScopedEnv language("LANGUAGE", "de");

  std::vector<std::string> calls;
  ProgramInitHooks hooks;
  hooks.setWindowIcons = [&](const Config& config) { calls.push_back("icons " + config.getString("Program Name")); };
  hooks.registerStockItems = [&] { calls.push_back("stock " + dataFile("Directory.png")); };
  ASSERT_TRUE(start("` installation settings\nLocale: C.UTF-8\nProgram Name: Recovery\n", hooks));

  EXPECT_STREQ(g_getenv("LC_ALL"), "C.UTF-8");
  EXPECT_EQ(config_.getString("Program Path"), dir_.path());
  // The file names no revision, so the built-in default is used.
  EXPECT_EQ(config_.getString("Program Revision"), "v110714");
  EXPECT_EQ(Locale::instance().language(), "de");
  EXPECT_EQ(Locale::instance().localeDirectory(), dir_.file("lib/locale"));
  // The icon hook runs before the stock hook, and the stock hook already sees data files resolved
  // under <dir>/lib.
  EXPECT_EQ(calls, (std::vector<std::string>{"icons Recovery", "stock " + dir_.file("lib/Directory.png")}));
  EXPECT_EQ(testutil::logText(), "");

  EXPECT_EQ(formatDuration(3725), " 1 Stunde  2 Minuten");
  EXPECT_EQ(formatDuration(61), " 1 Minute  1 Sekunde");
  // The language changes the words, not how numbers are written.
  EXPECT_EQ(formatProgress(500, 2500), "0.500 von 2.500kB");
  EXPECT_EQ(formatTimeOrInvalid(static_cast<time_t>(-1)), "Ungültige Zeit");
}

// The path stays the real folder despite the file, the file's revision is kept, Program Name is
// not loaded, and the log names the configuration file.
TEST_F(ProgramInitTest, FileCannotOverrideProgramPathOrAGivenRevision) {
  ASSERT_TRUE(start("Program Revision: v2\nProgram Path: /elsewhere\nProgram Name: never read\n"));
  EXPECT_EQ(config_.getString("Program Path"), dir_.path());
  EXPECT_EQ(config_.getString("Program Revision"), "v2");
  EXPECT_FALSE(config_.contains("Program Name"));
  EXPECT_NE(testutil::logText().find("program_init(35): " + dir_.file("Tolvex.cfg") + "\n"), std::string::npos)
      << testutil::logText();
  // dataFile resolves names under the program folder's lib directory.
  EXPECT_EQ(dataFile("cbr.files"), dir_.file("lib/cbr.files"));
}

TEST_F(ProgramInitTest, MissingConfigurationIsToleratedAndToolkitFailureIsNot) {
  ASSERT_TRUE(start(std::string()));
  EXPECT_NE(testutil::logText().find("program_init(35): " + dir_.file("Tolvex.cfg") + "\n"), std::string::npos);
  EXPECT_EQ(config_.getString("Program Revision"), "v110714");
  EXPECT_EQ(Locale::instance().language(), "en");

  testutil::clearLog();
  ProgramInitHooks hooks;
  bool iconsLoaded = false;
  // argc is 1 here, so this hook reports failure; programInit must then return false before the
  // icon hook runs.
  hooks.initToolkit = [](int& argc, char**&) { return argc < 0; };
  hooks.setWindowIcons = [&](const Config&) { iconsLoaded = true; };
  EXPECT_FALSE(start(std::string(), hooks));
  EXPECT_FALSE(iconsLoaded);
  EXPECT_NE(testutil::logText().find("program_init(43)\n"), std::string::npos);

  testutil::clearLog();
  // With no arguments there is no executable to locate; the call fails and logs only this one
  // line.
  EXPECT_FALSE(programInit(config_, 0, nullptr));
  EXPECT_EQ(testutil::logText(), "program_init(18)\n");
}

TEST(ExecutablePath, BareNameIsResolvedThroughTheRunningProgram) {
  // A name with a directory part comes back unchanged; a bare name is replaced by the absolute
  // path of the running test binary.
  EXPECT_EQ(executablePath("some/dir/Tolvex"), "some/dir/Tolvex");
  std::string resolved = executablePath("Tolvex");
  EXPECT_EQ(baseName(resolved), "test_main");
  EXPECT_TRUE(g_path_is_absolute(resolved.c_str()));
}
