/*
 * Moves the Preferences values between the settings and a window-free form. preferencesOf reads
 * the settings, checkPreferences refuses the first value that cannot be used, and storePreferences
 * writes a form back. The drive-language helpers compare and fetch rows of the five-charset table
 * that the dialog's combo shows.
 */
#include "gtk/dialogs/PreferencesForm.h"

#include <glib.h>
#include <unistd.h>

#include "gtk/dialogs/InputChecks.h"
#include "main/Intl.h"
#include "main/Settings.h"
#include "main/Text.h"

namespace gtk {

namespace {

const char* const kCharsetNames[] = {N_("OEM Charset"), N_("Codepage"), N_("ARJ Name"), N_("MP3 ID3v1"),
                                     N_("MP3 ID3v2")};

// A name is known when iconv can open a conversion from it to UTF-8; an empty name is refused
// without asking.
bool charsetKnown(const std::string& name) {
  if (name.empty()) return false;
  GIConv converter = g_iconv_open("UTF-8", name.c_str());
  if (converter == reinterpret_cast<GIConv>(-1)) return false;
  g_iconv_close(converter);
  return true;
}

}  // namespace

int matchingDriveLanguage(const CharsetFields& charsets) {
  // This is a linear search; the first row whose five values all equal the fields wins.
  for (size_t row = 0; row < driveLanguages().size(); ++row)
    if (driveLanguageFields(row) == charsets) return int(row);
  return -1;
}

CharsetFields driveLanguageFields(size_t row) {
  // at() throws std::out_of_range for a row past the table, such as the Custom row.
  const DriveLanguage& entry = driveLanguages().at(row);
  return {entry.oemCharset, entry.codepage, entry.arjName, entry.mp3Id3v1, entry.mp3Id3v2};
}

PreferencesForm preferencesOf(const Settings& settings) {
  PreferencesForm form;
  form.stackTrace = settings.stackTraceAtException();
  form.filterInvalid = settings.filterInvalidFileSystems();
  form.readErrorMode = settings.readErrorMode();
  form.temporaryDirectory = settings.temporaryDirectory();
  form.charsets = {settings.oemCharset(), settings.codepage(), settings.arjNameCharset(), settings.mp3Id3v1Charset(),
                   settings.mp3Id3v2Charset()};
  form.fileSizeLimit = std::to_string(settings.fileSizeLimit());
  return form;
}

// The checks run in a fixed order: the folder, then the charsets in field order, then the size
// limit. Only the first failure is returned.
PreferencesError checkPreferences(const PreferencesForm& form) {
  PreferencesError error;
  const std::string& folder = form.temporaryDirectory;
  if (folder.empty() || !g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR) ||
      ::access(folder.c_str(), W_OK | X_OK) != 0) {
    error.field = kPrefTemporary;
    error.message = formatText(_("The temporary directory %1 is not a folder this program may write to."), folder);
    return error;
  }
  for (size_t i = 0; i < form.charsets.size(); ++i) {
    // The code page is a number; the Destination's character set is "CP" and it.
    const std::string name = i == 1 ? "CP" + form.charsets[i] : form.charsets[i];
    if (charsetKnown(name)) continue;
    error.field = kPrefCharset + int(i);
    error.message = formatText(i == 1 ? _("%1: the code page %2 is not known to this system.")
                                      : _("%1: the character set %2 is not known to this system."),
                               _(kCharsetNames[i]), form.charsets[i]);
    return error;
  }
  uint64_t limit = 0;
  if (parseByteCount(form.fileSizeLimit, limit) != ByteCount::kValid || limit > uint64_t(kMaxFileSizeLimit)) {
    error.field = kPrefSizeLimit;
    error.message = formatText(_("The file size limit must be a whole number of bytes from 0 to %1."),
                               formatThousands(kMaxFileSizeLimit));
    return error;
  }
  return error;
}

void storePreferences(const PreferencesForm& form, Settings& settings) {
  settings.setStackTraceAtException(form.stackTrace);
  settings.setFilterInvalidFileSystems(form.filterInvalid);
  settings.setReadErrorMode(form.readErrorMode);
  settings.setTemporaryDirectory(form.temporaryDirectory);
  settings.setOemCharset(form.charsets[0]);
  settings.setCodepage(form.charsets[1]);
  settings.setCbrCharsets(form.charsets[2], form.charsets[3], form.charsets[4]);
  uint64_t limit = 0;
  // A limit that does not parse leaves the stored limit as it was; the other values are always
  // written.
  if (parseByteCount(form.fileSizeLimit, limit) == ByteCount::kValid) settings.setFileSizeLimit(int64_t(limit));
}

}  // namespace gtk
