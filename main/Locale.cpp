/*
 * Chooses the interface language by testing candidate names as folders under the language
 * directory. It tries the full locale name, then the part before "_", then falls back to "en".
 * localizedFile then looks up files under the chosen folder.
 */
#include "main/Locale.h"

#include <glib.h>
#include <unistd.h>

#include "main/DebugLog.h"
#include "main/Text.h"

namespace {
bool isDirectory(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }
}  // namespace

std::string platformLanguage() {
  const gchar* const* names = g_get_language_names();
  std::string name = names && names[0] ? names[0] : "";
  // Cuts at the first "." or "@", so "de_DE.UTF-8@euro" becomes "de_DE".
  name = name.substr(0, name.find_first_of(".@"));
  if (name == "C" || name == "POSIX") return std::string();
  return name;
}

Locale& Locale::instance() {
  static Locale locale;
  return locale;
}

Locale::Locale() : language_(platformLanguage()) {
  // The language is never left empty; no folder is checked before init().
  if (language_.empty()) language_ = "en";
}

void Locale::init(const std::string& directory) {
  directory_ = directory;
  language_ = platformLanguage();
  if (language_.empty()) {
    DebugLog() << "Locale(40)\n";
    language_ = "en";
  }
  // A folder for the full name, such as "de_DE", settles the choice.
  if (isDirectory(joinPath(directory_, language_))) return;
  DebugLog() << "Locale(44): " << language_ << "\n";
  size_t underscore = language_.find('_');
  // A bare language keeps its name so that its defaults (date style, code
  // pages) still apply when no translation is installed.
  if (underscore == std::string::npos) return;
  // "de_AT" without a folder of its own tries "de".
  std::string cut = language_.substr(0, underscore);
  if (isDirectory(joinPath(directory_, cut))) {
    language_ = cut;
    return;
  }
  DebugLog() << "Locale(50): " << cut << "\n";
  // Neither the full name nor the language part has a folder.
  language_ = "en";
}

std::string Locale::localizedFile(const std::string& name) const {
  std::string candidate = joinPath(joinPath(directory_, language_), name);
  // The "en" path is returned without checking that it exists.
  if (access(candidate.c_str(), R_OK) == 0) return candidate;
  DebugLog() << "Locale(63): " << candidate << "\n";
  return joinPath(joinPath(directory_, "en"), name);
}
