// tvx scan SOURCE [SCAN]: scan and print what was found.
#include <cstdio>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/ScanStep.h"
#include "main/Intl.h"

namespace cli {

namespace {

void printJson(const Analyzer& analyzer) {
  const ScanResults& r = analyzer.results();
  std::string out = "{\"counters\": {";
  out += "\"partitionTables\": " + std::to_string(r.partitionTables.size());
  out += ", \"bootSectors\": " + std::to_string(r.bootSectors.size());
  out += ", \"fats\": " + std::to_string(r.fatStarts.size());
  out += ", \"directories\": " + std::to_string(r.directoryRuns.size());
  out += ", \"ntfsFiles\": " + std::to_string(r.ntfsRecordCount());
  out += ", \"ntfsSystemFiles\": " + std::to_string(r.ntfsSystemRecords.size());
  out += ", \"cbrFiles\": " + std::to_string(analyzer.foundFiles().size());
  out += "}, \"unreadable\": [";
  bool first = true;
  for (const auto& range : r.unreadable.known()) {
    out += std::string(first ? "" : ", ") + "{\"startLba\": " + std::to_string(range.startLba) +
           ", \"sectors\": " + std::to_string(range.count) + "}";
    first = false;
  }
  out += "]}\n";
  std::fputs(out.c_str(), stdout);
}

}  // namespace

int runScan(Context& context) {
  Analyzer analyzer;
  int status = performScan(context, analyzer);
  if (status == kExitFailure) return status;
  if (context.line.global.format == "json") {
    printJson(analyzer);
  } else {
    std::printf("%s\n", countersLine(analyzer).c_str());
    std::string unreadable = unreadableText(analyzer);
    if (!unreadable.empty()) std::printf("%s%s\n", _("Unreadable: "), unreadable.c_str());
  }
  return status;
}

}  // namespace cli
