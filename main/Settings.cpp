/*
 * Holds the Preferences options in one instance. It starts from language-dependent defaults taken
 * from a five-row drive-language table. Character-set setters store the value and then call hooks
 * that other modules register. These hooks live in function-local statics, so they can be set
 * before the instance exists.
 */
#include "main/Settings.h"

#include <glib.h>

#include "main/Intl.h"
#include "main/Locale.h"
#include "main/Text.h"

namespace {

// A function-local static is built on first call, so another file's static initialiser can
// register safely whatever the initialisation order.
Settings::OemCharsetHook& oemCharsetHook() {
  static Settings::OemCharsetHook hook;
  return hook;
}

Settings::CbrCharsetsHook& cbrCharsetsHook() {
  static Settings::CbrCharsetsHook hook;
  return hook;
}

std::string systemTemporaryDirectory() {
  // The temporary path is converted to UTF-8 for display; if conversion fails, the raw name is
  // used.
  gchar* utf8 = g_filename_to_utf8(g_get_tmp_dir(), -1, nullptr, nullptr, nullptr);
  std::string directory = utf8 ? utf8 : g_get_tmp_dir();
  g_free(utf8);
  return directory;
}

}  // namespace

const std::array<DriveLanguage, 5>& driveLanguages() {
  static const std::array<DriveLanguage, 5> table = {{
      {N_("English"), "CP437", "437", "CP437", "CP437", "ISO8859-1"},
      {N_("European"), "CP850", "850", "CP850", "CP850", "ISO8859-15"},
      {N_("Japanese"), "CP932", "932", "CP932", "CP932", "EUC_JP"},
      {N_("Russian"), "CP866", "866", "CP866", "CP1251", "CP1251"},
      {N_("Chinese"), "CP950", "950", "CP950", "CP950", "CP950"},
  }};
  return table;
}

// Any language not listed, "en" included, selects row 0, "English".
size_t driveLanguageRow(const std::string& language) {
  if (language == "de") return 1;
  if (language == "ja") return 2;
  if (language == "ru") return 3;
  if (language == "zh_CH") return 4;
  return 0;
}

Settings& Settings::instance() {
  static Settings settings;
  return settings;
}

void Settings::setOemCharsetHook(OemCharsetHook hook) { oemCharsetHook() = std::move(hook); }
void Settings::setCbrCharsetsHook(CbrCharsetsHook hook) { cbrCharsetsHook() = std::move(hook); }

// Applying defaults here fires any registered hooks on the first instance() call.
Settings::Settings() { resetDefaults(); }

void Settings::resetDefaults() { resetDefaults(Locale::instance().language()); }

void Settings::resetDefaults(const std::string& language) {
  filterInvalidFileSystems_ = true;
  stackTraceAtException_ = false;
  readErrorMode_ = 0;
  temporaryDirectory_ = systemTemporaryDirectory();
  temporaryDirectoryName_ = _("Temporary Directory");
  // The largest signed 32-bit value.
  fileSizeLimit_ = 2147483647;
  applyDriveLanguage(driveLanguageRow(language));
}

void Settings::applyDriveLanguage(size_t row) {
  // at() throws std::out_of_range for a row of 5 or more.
  const DriveLanguage& entry = driveLanguages().at(row);
  setOemCharset(entry.oemCharset);
  setCodepage(entry.codepage);
  setCbrCharsets(entry.arjName, entry.mp3Id3v1, entry.mp3Id3v2);
}

void Settings::setOemCharset(const std::string& value) {
  oemCharset_ = value;
  // The hook runs after the field is stored, so a receiver that reads Settings sees the new value.
  if (oemCharsetHook()) oemCharsetHook()(value);
}

void Settings::setCodepage(const std::string& value) {
  // Kept and shown as chosen, but names on the Destination stay UTF-8: Linux
  // file names are UTF-8 bytes (the kernel converts for FAT media itself), so
  // a code page would only turn every name it lacks, such as Japanese on an
  // English system, into escapes.
  codepage_ = value;
}

void Settings::setCbrCharsets(const std::string& arjName, const std::string& id3v1, const std::string& id3v2) {
  arjNameCharset_ = arjName;
  mp3Id3v1Charset_ = id3v1;
  mp3Id3v2Charset_ = id3v2;
  // The three sets reach the receiver together in one call, even if only one changed.
  if (cbrCharsetsHook()) cbrCharsetsHook()(arjName, id3v1, id3v2);
}
