/*
 * Prepares the process before the first window. It reads the configuration file next to the
 * executable and applies its locale. It then starts the toolkit or the C locale, and chooses the
 * language and message catalogue. Finally it sets the data directory. Optional hooks add what only
 * a GUI front end can do.
 */
#include "main/ProgramInit.h"

#include <glib.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>

#include "main/ConfigFile.h"
#include "main/DataDirectory.h"
#include "main/DebugLog.h"
#include "main/Intl.h"
#include "main/Locale.h"
#include "main/Text.h"

namespace {

void readProgramConfig(Config& config, const std::string& exePath, const std::string& exeDirectory) {
  config.set("Program Path", exeDirectory, true);
  std::string path = configFilePath(exePath);
  // A missing or unreadable configuration file is only logged; start-up goes on with what the
  // store already holds.
  if (!readConfigFile(config, path, '`')) DebugLog() << "program_init(35): " << path << "\n";
}

void bindCatalogue(const std::string& directory) {
  bindtextdomain(TVX_TEXT_DOMAIN, directory.c_str());
  bind_textdomain_codeset(TVX_TEXT_DOMAIN, "UTF-8");
  textdomain(TVX_TEXT_DOMAIN);
}

std::string executableDirectory(const std::string& exePath) {
  std::string directory = dirName(exePath);
  // An empty dirName result becomes "." so that later joins get a relative directory.
  return directory.empty() ? std::string(".") : directory;
}

}  // namespace

std::string executablePath(const char* argv0) {
  std::string given = argv0 ? argv0 : "";
  // A name with a separator, even a relative one, is used as given.
  if (given.find(G_DIR_SEPARATOR) != std::string::npos) return given;
  gchar* link = g_file_read_link("/proc/self/exe", nullptr);
  // If the link cannot be read, the bare name is returned unchanged.
  if (!link) return given;
  std::string resolved = link;
  g_free(link);
  return resolved;
}

bool programInit(Config& config, int argc, char** argv, const ProgramInitHooks& hooks) {
  if (argc < 1) {
    DebugLog() << "program_init(18)\n";
    return false;
  }
  std::string exePath = executablePath(argv[0]);
  std::string exeDirectory = executableDirectory(exePath);
  readProgramConfig(config, exePath, exeDirectory);

  std::string locale;
  // Set before the toolkit or setlocale runs, so that both see the configured locale.
  if (config.get("Locale", locale)) g_setenv("LC_ALL", locale.c_str(), TRUE);
  // Either branch sets the whole locale, LC_NUMERIC included, so the "C" numeric setting must
  // follow it.
  if (hooks.initToolkit) {
    if (!hooks.initToolkit(argc, argv)) {
      DebugLog() << "program_init(43)\n";
      return false;
    }
  } else {
    std::setlocale(LC_ALL, "");
  }
  // Numbers are written with "." whatever the language: sizes and dates are
  // composed by the program, and "," already separates thousands.
  std::setlocale(LC_NUMERIC, "C");

  std::string languageDirectory = joinPath(joinPath(exeDirectory, "lib"), "locale");
  // Must run before Settings is first used, because its defaults depend on this language.
  Locale::instance().init(languageDirectory);
  bindCatalogue(languageDirectory);
  if (hooks.setWindowIcons) hooks.setWindowIcons(config);
  config.set("Program Revision", "v110714", true);
  // Must come before registerStockItems, which relies on the data directory.
  setDataDirectory(joinPath(exeDirectory, "lib"));
  if (hooks.registerStockItems) hooks.registerStockItems();
  return true;
}
