#include "cli/ScanStep.h"

#include <cstdio>

#include "cli/CommandLine.h"
#include "cli/Source.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "scan/SavedScanFormat.h"
#include "session/SavedScan.h"

namespace cli {

namespace {

bool numberOption(const Context& context, const char* option, unsigned long long& value) {
  if (!context.line.has(option)) return false;
  parseUnsigned(context.line.value(option), value);  // checked when the line was parsed
  return true;
}

// Runs a Deep Scan of [start, start + count) under a progress display.
void deepScan(Context& context, Analyzer& analyzer, uint64_t start, uint64_t count) {
  auto progress = context.terminal->createTerminalProgress(_("Scanning"));
  progress->setTotal(start + count, 512);
  progress->setValue(kValuePosition, start);
  analyzer.scan(start, count, progress.get());
}

}  // namespace

int performScan(Context& context, Analyzer& analyzer) {
  std::string error;
  DriverPtr driver = openSource(context.line.positional.at(0), context, error);
  if (!driver) return kExitFailure;
  analyzer.setUserInterface(context.terminal);
  analyzer.reset(driver);

  unsigned long long start = 0, count = 0;
  if (context.line.has("--load")) {
    if (!loadScan(context.line.value("--load"), analyzer, context.terminal)) return kExitFailure;
    // Like the scan page after a load: go on where the saved scan ended.
    start = analyzer.extent().endLba;
  }
  numberOption(context, "--start", start);
  uint64_t total = driver->sectorCount();
  if (start > total && !context.line.has("--load")) {
    std::fprintf(stderr, "tvx: %s\n",
                 formatText(_("The starting LBA %1 lies beyond the end of the Source (%2 sectors)."),
                            formatCount(start), formatCount(total))
                     .c_str());
    return kExitFailure;
  }
  if (start > total) start = total;
  if (!numberOption(context, "--sectors", count) || start + count > total) count = total - start;

  if (count && context.line.flags.count("--quick")) {
    const VolumeParams probe = analyzer.probeStartSector(start);
    if (volumeKind(probe) != FsKind::None) {
      auto progress = context.terminal->createTerminalProgress(_("Scanning"));
      analyzer.quickScan(start, probe, progress.get());
    } else {
      std::fprintf(stderr, "tvx: %s\n",
                   formatText(_("No intact file system starts at LBA %1: Deep Scan is used."), formatCount(start))
                       .c_str());
      deepScan(context, analyzer, start, count);
    }
  } else if (count) {
    deepScan(context, analyzer, start, count);
  }
  if (interruptRequested()) {
    // Like the Cancel button of the scan's progress window: the scan ends and
    // keeps its hits, and the stages after it start afresh (a second Ctrl-C
    // stops them too).
    clearInterrupt();
    return kExitCancelled;
  }
  if (context.line.has("--save") && !saveScan(context.line.value("--save"), analyzer, context.terminal))
    return kExitFailure;
  return kExitOk;
}

std::string countersLine(const Analyzer& analyzer) {
  const ScanResults& r = analyzer.results();
  return formatText(_("Partition tables: %1  Boot sectors: %2  FATs: %3  Directories: %4  NTFS Files: %5  CBR Files: "),
                    formatCount(r.partitionTables.size()), formatCount(r.bootSectors.size()),
                    formatCount(r.fatStarts.size()), formatCount(r.directoryRuns.size()),
                    formatCount(r.ntfsRecordCount()) + " (" + formatCount(r.ntfsSystemRecords.size()) + ")") +
         formatCount(analyzer.foundFiles().size());
}

std::string unreadableText(const Analyzer& analyzer) {
  std::string out;
  for (const auto& range : analyzer.results().unreadable.known()) {
    if (!out.empty()) out += ", ";
    out += formatCount(range.startLba) + "+" + formatCount(range.count);
  }
  return out;
}

}  // namespace cli
