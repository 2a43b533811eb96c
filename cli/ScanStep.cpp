#include "cli/ScanStep.h"

#include <algorithm>
#include <cstdio>

#include "cli/CommandLine.h"
#include "cli/EngineOptions.h"
#include "cli/Options.h"
#include "cli/Source.h"
#include "discovery/FsKinds.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "scan/SavedScanFormat.h"
#include "session/SavedScan.h"
#include "session/ScanWords.h"

namespace cli {

namespace {

// Runs a Deep Scan of [start, start + count) under a progress display; false
// when the installation lacks what the scan needs.
bool deepScan(Context& context, Analyzer& analyzer, uint64_t start, uint64_t count) {
  if (const int problem = analyzer.patternsProblem()) {
    std::fprintf(stderr, "tvx: %s\n", session::patternsUnreadableText(analyzer.patternsFile(), problem).c_str());
    return false;
  }
  auto progress = context.terminal->createTerminalProgress(_("Scanning"));
  progress->setTotal(start + count, kSectorSize);
  progress->setValue(kValuePosition, start);
  analyzer.scan(start, count, progress.get(), analyzerScanOptions());
  if (!analyzer.foundFilesNote().empty()) std::fprintf(stderr, "tvx: %s\n", analyzer.foundFilesNote().c_str());
  return true;
}

// The scan file is written where it is asked, never over the Source.
bool saveTo(const Context& context, Analyzer& analyzer, const std::string& path) {
  if (refuseIfOnSource(path, "--save", context)) return false;
  return saveScan(path, analyzer, context.terminal);
}

}  // namespace

int performScan(Context& context, Analyzer& analyzer) {
  const ScanOptions options = scanOptions(context.line);
  if (options.save && refuseIfOnSource(*options.save, "--save", context)) return kExitFailure;
  std::string error;
  DriverPtr driver = openSource(options.source, context, error);
  if (!driver) return kExitFailure;
  analyzer.setUserInterface(context.terminal);
  analyzer.reset(driver);

  uint64_t start = 0;
  if (options.load) {
    if (!loadScan(*options.load, analyzer, context.terminal)) return kExitFailure;
    // Like the scan page after a load: go on where the saved scan ended.
    start = analyzer.extent().endLba;
  }
  const uint64_t total = driver->sectorCount();
  if (options.start) {
    if (*options.start > total) {
      std::fprintf(stderr, "tvx: %s\n",
                   formatText(_("The starting LBA %1 lies beyond the end of the Source (%2 sectors)."),
                              formatCount(*options.start), formatCount(total))
                       .c_str());
      return kExitUsage;
    }
    start = *options.start;
  }
  start = std::min(start, total);
  // start + sectors may pass 2^64; the room left on the Source is the bound.
  const uint64_t count = options.sectors ? std::min(*options.sectors, total - start) : total - start;

  if (count && options.kind == ScanKind::Quick) {
    const VolumeParams probe = analyzer.probeStartSector(start);
    if (volumeFound(probe)) {
      auto progress = context.terminal->createTerminalProgress(_("Scanning"));
      analyzer.quickScan(start, probe, progress.get(), analyzerScanOptions());
    } else {
      std::fprintf(stderr, "tvx: %s\n",
                   formatText(_("No intact file system starts at LBA %1: Deep Scan is used."), formatCount(start))
                       .c_str());
      if (!deepScan(context, analyzer, start, count)) return kExitFailure;
    }
  } else if (count && !deepScan(context, analyzer, start, count)) {
    return kExitFailure;
  }
  // A stopped scan keeps its hits, and a scan file keeps them too: hours of a
  // Deep Scan are not lost to a Ctrl-C, and --load goes on from where it stopped.
  const bool stopped = interruptRequested();
  if (stopped) clearInterrupt();
  if (options.save && !saveTo(context, analyzer, *options.save)) return kExitFailure;
  // Like the Cancel button of the scan's progress window: the stages after the
  // scan start afresh (a second Ctrl-C stops them too).
  return stopped ? kExitCancelled : kExitOk;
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
