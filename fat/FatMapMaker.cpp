/*
 * Builds the FAT tree in two steps: the FAT copy analysis fills a per-sector choice bitmap, and
 * then FATMapImpl is constructed to read each FAT sector from the chosen copy. The scan-results
 * overload only flattens the directory runs and the known unreadable ranges before calling the
 * main overload. fatMapMaker wraps this for buildMap, taking FAT parameters out of the build
 * context's variant and asking for links to be built first.
 */
#include "fat/FatMapMaker.h"

#include "fat/FatsAnalyzer.h"
#include "main/DebugLog.h"
#include "main/Intl.h"

namespace tree {

std::unique_ptr<FATMapImpl> createFatMap(DriverPtr source, const FAT_FS_PARAMS& params,
                                         const std::vector<DirectoryRun>& directoryRuns,
                                         const std::vector<UnreadableRange>& unreadable, bool analyzeFats,
                                         InterfaceCallback* progress) {
  DebugLog() << "MapInterface(24): " << params.text() << "\n";
  // The bitmap has one bit per FAT sector and starts all clear, so without the analysis every
  // sector is read from the first FAT.
  Bitmap fatCopyChoice(params.sectorsPerFat);
  if (analyzeFats && source) {
    if (progress) progress->setText(kProgressTitle, _("Analyzing FATs"));
    // The analysis catches its own Cancel and returns, so building goes on with the bits decided
    // up to that point.
    analyzeFatCopies(*source, params, progress, fatCopyChoice);
  }
  if (progress) progress->setText(kProgressTitle, _("Building Tree"));
  auto map = std::make_unique<FATMapImpl>(std::move(source), params, fatCopyChoice, directoryRuns, unreadable);
  map->setInterfaceCallback(progress);
  return map;
}

std::unique_ptr<FATMapImpl> createFatMap(DriverPtr source, const FAT_FS_PARAMS& params, const ScanResults& results,
                                         bool analyzeFats, InterfaceCallback* progress) {
  std::vector<DirectoryRun> runs;
  runs.reserve(results.directoryRuns.size());
  // Only the runs are kept; they follow the key order of results.directoryRuns.
  for (const auto& [lba, run] : results.directoryRuns) runs.push_back(run);
  return createFatMap(std::move(source), params, runs, results.unreadable.known(), analyzeFats, progress);
}

MapMaker fatMapMaker() {
  MapMaker maker;
  maker.create = [](MapBuildContext& context) -> std::unique_ptr<Map> {
    const auto* params = std::get_if<FAT_FS_PARAMS>(&context.params);
    // Parameters of any other file system give no map, which leaves the choice to another maker.
    if (!params) return nullptr;
    return createFatMap(context.source, *params, context.results, context.analyzeFats,
                        context.progress);
  };
  maker.buildLinksFirst = true;
  return maker;
}

void registerFatMapMaker() { registerMapMaker(FsKind::FAT, fatMapMaker()); }

}  // namespace tree
