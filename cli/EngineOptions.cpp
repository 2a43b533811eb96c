/*
 * Each function hands the Settings singleton to the session function of the same name and returns
 * that record. Nothing is cached here.
 */
#include "cli/EngineOptions.h"

#include "session/SettingsOptions.h"

namespace cli {

AnalyzerScanOptions analyzerScanOptions() { return session::analyzerScanOptions(Settings::instance()); }
AnalyzerLayoutOptions analyzerLayoutOptions() { return session::analyzerLayoutOptions(Settings::instance()); }
CloneRunOptions cloneRunOptions() { return session::cloneRunOptions(Settings::instance()); }
uint64_t fileSizeLimit() { return session::fileSizeLimit(Settings::instance()); }

}  // namespace cli
