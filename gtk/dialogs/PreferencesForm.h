#pragma once
// The Preferences dialog's values without the window: the five character-set
// fields, the drive language they match, and the checks OK makes before it
// changes a setting.
#include <array>
#include <cstdint>
#include <string>

class Settings;

namespace gtk {

// OEM Charset, Codepage, ARJ Name, MP3 ID3v1, MP3 ID3v2.
using CharsetFields = std::array<std::string, 5>;

struct PreferencesForm {
  bool stackTrace = false;
  bool filterInvalid = true;
  int readErrorMode = 0;
  std::string temporaryDirectory;
  CharsetFields charsets;
  std::string fileSizeLimit;  // the spin button's text, in bytes
};

// The largest file size limit the dialog offers.
constexpr int64_t kMaxFileSizeLimit = 999999999999;

// The row of the drive-language table whose five values these are, or -1 ("Custom").
int matchingDriveLanguage(const CharsetFields& charsets);
// The five values of a row of the table.
CharsetFields driveLanguageFields(size_t row);

PreferencesForm preferencesOf(const Settings& settings);

enum PreferencesField : int { kPrefTemporary = 0, kPrefCharset = 1, kPrefSizeLimit = 6 };

struct PreferencesError {
  int field = kPrefTemporary;  // kPrefCharset + i for the i-th charset field
  std::string message;         // translated; empty when the form may be stored
};

// A temporary directory that is not a writable folder, a character set the
// system cannot convert from, a code page number it does not know, a size
// limit that is no number or out of range: each is refused with why.
PreferencesError checkPreferences(const PreferencesForm& form);

// OK: every value into the settings (the code page also sets the Destination
// character set, the OEM charset the name decoder, the last three the
// content-recognition settings). Call it on a form that passed the check.
void storePreferences(const PreferencesForm& form, Settings& settings);

}  // namespace gtk
