#pragma once
// The pattern file "cbr.files": records keyed by "Type" with "Pattern",
// "Pattern Offset", "Scan File Module", "Analyze File Module" and "Max Size".
#include <string>
#include <vector>

#include "cbr/ModuleRegistry.h"
#include "cbr/Pattern.h"
#include "main/Config.h"

namespace cbr {

// Builds the patterns from records already read, in their order. Pure apart from
// the debug lines; throws InternalError on a bad escape, a misplaced
// signature or an unknown module name.
std::vector<Pattern> buildPatterns(const std::vector<Config>& records, const ModuleRegistry& registry);

// Reads and builds; an unreadable file throws "PatternsFile(17)".
std::vector<Pattern> loadPatternsFile(const std::string& path, const ModuleRegistry& registry);

}  // namespace cbr
