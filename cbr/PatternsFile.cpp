/*
 * Turns the records of the pattern file into Pattern values, resolving module names through the
 * registry. An unreadable file or an unknown module name logs the cause and throws InternalError,
 * so loading yields every pattern or none.
 */
#include "cbr/PatternsFile.h"

#include <stdexcept>

#include "cbr/CString.h"
#include "main/ConfigFile.h"
#include "main/DebugLog.h"
#include "main/Errors.h"

namespace cbr {

namespace {

Pattern buildPattern(const Config& record, const ModuleRegistry& registry) {
  Pattern pattern;
  pattern.type = record.getString("Type");
  std::string text;
  // The pattern text is unescaped before setSignature checks it, so the 64-byte limit applies to
  // the decoded bytes; the offset defaults to 0.
  if (record.get("Pattern", text)) pattern.setSignature(record.getInt("Pattern Offset", 0), unescapeCString(text));
  if (record.get("Scan File Module", text)) {
    pattern.scanModule = registry.find(text);
    if (!pattern.scanModule) {
      DebugLog() << "PatternsFile(37): " << text << "\n";
      throw InternalError("PatternsFile(38)");
    }
  }
  if (record.get("Analyze File Module", text)) {
    pattern.analyzeModule = registry.find(text);
    if (!pattern.analyzeModule) {
      DebugLog() << "PatternsFile(46): " << text << "\n";
      throw InternalError("PatternsFile(47)");
    }
  }
  // When Max Size is missing, the 100,000,000-byte default is kept.
  pattern.maxSize = static_cast<uint64_t>(record.getInt64("Max Size", static_cast<int64_t>(kDefaultMaxSize)));
  return pattern;
}

}  // namespace

std::vector<Pattern> buildPatterns(const std::vector<Config>& records, const ModuleRegistry& registry) {
  std::vector<Pattern> patterns;
  patterns.reserve(records.size());
  // The patterns keep the order of the records, one per record.
  for (const Config& record : records) patterns.push_back(buildPattern(record, registry));
  return patterns;
}

std::vector<Pattern> loadPatternsFile(const std::string& path, const ModuleRegistry& registry) {
  std::vector<Config> records;
  if (!readRecordsFile(records, path, "Type", '#')) {
    DebugLog() << "PatternsFile(16): " << path << "\n";
    throw InternalError("PatternsFile(17)");
  }
  return buildPatterns(records, registry);
}

}  // namespace cbr
