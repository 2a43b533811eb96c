/*
 * Copies the user's preferences into the option records given to the analyzer scan, the layout and
 * the clone. Each function reads only the settings its record needs.
 */
#include "session/SettingsOptions.h"

#include <algorithm>

namespace session {

AnalyzerScanOptions analyzerScanOptions(const Settings& settings) {
  AnalyzerScanOptions options;
  // Any read-error mode other than kReadErrorBlock becomes kReadErrorSector, so an unrecognised
  // stored value falls back to sector mode.
  options.readErrorMode = settings.readErrorMode() == kReadErrorBlock ? kReadErrorBlock : kReadErrorSector;
  options.oemCharset = settings.oemCharset();
  return options;
}

AnalyzerLayoutOptions analyzerLayoutOptions(const Settings& settings) {
  AnalyzerLayoutOptions options;
  options.filterInvalidFileSystems = settings.filterInvalidFileSystems();
  return options;
}

CloneRunOptions cloneRunOptions(const Settings& settings) {
  CloneRunOptions options;
  options.readErrorMode = analyzerScanOptions(settings).readErrorMode;
  options.fileSizeLimit = fileSizeLimit(settings);
  return options;
}

// A negative stored limit is clamped to 0 before the conversion to unsigned.
uint64_t fileSizeLimit(const Settings& settings) { return uint64_t(std::max<int64_t>(0, settings.fileSizeLimit())); }

}  // namespace session
