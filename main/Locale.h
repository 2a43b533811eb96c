#pragma once
// The user-interface language and the folder of its translated files.
#include <string>

class Locale {
 public:
  // The process-wide instance. Until init() runs it holds the platform's
  // language without checking any folder.
  static Locale& instance();

  // Chooses the language for the language folder directory: the platform's
  // locale name, else its part before "_", else "en". May run again (tests).
  void init(const std::string& directory);

  const std::string& language() const { return language_; }
  const std::string& localeDirectory() const { return directory_; }
  // directory/language/name, or directory/en/name when the first is missing.
  std::string localizedFile(const std::string& name) const;

 private:
  Locale();
  std::string language_;
  std::string directory_;
};

// The user's locale name as the platform gives it (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), without ".codeset" and "@modifier"; empty for the
// C and POSIX locales, which name no language.
std::string platformLanguage();
