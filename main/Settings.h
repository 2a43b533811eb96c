#pragma once
// The run-time options edited in Preferences. Never stored: every run starts
// from the defaults, which depend on the interface language.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

// One row of the drive-language table: the character sets that fit the
// disks of a language area.
struct DriveLanguage {
  const char* name;  // shown in Preferences (translated there)
  const char* oemCharset;
  const char* codepage;
  const char* arjName;
  const char* mp3Id3v1;
  const char* mp3Id3v2;
};

const std::array<DriveLanguage, 5>& driveLanguages();
// Row of the table that a language code selects by default.
size_t driveLanguageRow(const std::string& language);

class Settings {
 public:
  // Created on first use, with the defaults of the current Locale language;
  // first use must come after the language is chosen.
  static Settings& instance();

  // Receivers of character-set changes in modules that Settings must not know
  // (the tree model's name decoder, the content-recognition settings). Called
  // on every change, including when the defaults are applied.
  using OemCharsetHook = std::function<void(const std::string& charset)>;
  using CbrCharsetsHook =
      std::function<void(const std::string& arjName, const std::string& id3v1, const std::string& id3v2)>;
  static void setOemCharsetHook(OemCharsetHook hook);
  static void setCbrCharsetsHook(CbrCharsetsHook hook);

  // Back to the defaults of a language (the current Locale language for the first form).
  void resetDefaults();
  void resetDefaults(const std::string& language);
  // Sets the five character-set fields from a row of the drive-language table.
  void applyDriveLanguage(size_t row);

  bool filterInvalidFileSystems() const { return filterInvalidFileSystems_; }
  void setFilterInvalidFileSystems(bool value) { filterInvalidFileSystems_ = value; }
  bool stackTraceAtException() const { return stackTraceAtException_; }
  void setStackTraceAtException(bool value) { stackTraceAtException_ = value; }
  // 0 "Sector (Slow)", 1 "Block (Fast)".
  int32_t readErrorMode() const { return readErrorMode_; }
  void setReadErrorMode(int32_t value) { readErrorMode_ = value; }
  const std::string& temporaryDirectory() const { return temporaryDirectory_; }
  void setTemporaryDirectory(const std::string& value) { temporaryDirectory_ = value; }
  const std::string& temporaryDirectoryName() const { return temporaryDirectoryName_; }
  void setTemporaryDirectoryName(const std::string& value) { temporaryDirectoryName_ = value; }
  const std::string& oemCharset() const { return oemCharset_; }
  void setOemCharset(const std::string& value);
  const std::string& codepage() const { return codepage_; }
  // Also makes "CP" + value the destination character set.
  void setCodepage(const std::string& value);
  int64_t fileSizeLimit() const { return fileSizeLimit_; }
  void setFileSizeLimit(int64_t value) { fileSizeLimit_ = value; }
  const std::string& arjNameCharset() const { return arjNameCharset_; }
  const std::string& mp3Id3v1Charset() const { return mp3Id3v1Charset_; }
  const std::string& mp3Id3v2Charset() const { return mp3Id3v2Charset_; }
  void setCbrCharsets(const std::string& arjName, const std::string& id3v1, const std::string& id3v2);

 private:
  Settings();

  bool filterInvalidFileSystems_ = true;
  bool stackTraceAtException_ = false;
  int32_t readErrorMode_ = 0;
  std::string temporaryDirectory_;
  std::string temporaryDirectoryName_;
  std::string oemCharset_;
  std::string codepage_;
  int64_t fileSizeLimit_ = 2147483647;
  std::string arjNameCharset_;
  std::string mp3Id3v1Charset_;
  std::string mp3Id3v2Charset_;
};
