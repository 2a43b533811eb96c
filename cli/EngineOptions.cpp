#include "cli/EngineOptions.h"

#include <algorithm>

#include "main/Settings.h"

namespace cli {

AnalyzerScanOptions analyzerScanOptions() {
  const Settings& settings = Settings::instance();
  AnalyzerScanOptions options;
  options.readErrorMode = settings.readErrorMode() == kReadErrorBlock ? kReadErrorBlock : kReadErrorSector;
  options.oemCharset = settings.oemCharset();
  return options;
}

AnalyzerLayoutOptions analyzerLayoutOptions() {
  AnalyzerLayoutOptions options;
  options.filterInvalidFileSystems = Settings::instance().filterInvalidFileSystems();
  return options;
}

CloneRunOptions cloneRunOptions() {
  CloneRunOptions options;
  options.readErrorMode = analyzerScanOptions().readErrorMode;
  options.fileSizeLimit = fileSizeLimit();
  return options;
}

uint64_t fileSizeLimit() { return uint64_t(std::max<int64_t>(0, Settings::instance().fileSizeLimit())); }

}  // namespace cli
