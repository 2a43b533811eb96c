/*
 * Builds the NTFS tree for a found volume. createNtfsMap first recreates the $MFT runlist through
 * a short-lived NTFSDrive over the source, then builds an NTFSMapImpl over that runlist and
 * attaches the progress callback. ntfsMapMaker wraps this in a MapMaker whose create callback
 * takes the NTFS parameters and scanned record runs from the build context, and tells the user
 * when no runlist could be made. registerNtfsMapMaker registers that maker under FsKind::NTFS.
 */
#include "ntfs/NtfsMapMaker.h"

#include "main/DebugLog.h"
#include "main/Intl.h"
#include "ntfs/MftRunlist.h"

namespace tree {

namespace {
// Shown by the maker's callback when createNtfsMap returns null for NTFS parameters.
const char* const kCannotRecreate =
    N_("Cannot recreate MFT runlist.\nInput valid MFT (or MFT Mirror) location\nor try to find more NTFS File Records");
}  // namespace

std::vector<NtfsRecordRun> scannedRecordRuns(const ScanResults& results) {
  std::vector<NtfsRecordRun> runs;
  runs.reserve(results.ntfsRecordRuns.size());
  // The key is dropped, and the runs keep the container's iteration order.
  for (const auto& [lba, run] : results.ntfsRecordRuns) runs.push_back(run);
  return runs;
}

std::unique_ptr<NTFSMapImpl> createNtfsMap(DriverPtr source, const NTFS_FS_PARAMS& params,
                                           const std::vector<NtfsRecordRun>& recordRuns,
                                           const std::vector<UnreadableRange>& unreadable,
                                           InterfaceCallback* progress) {
  DebugLog() << "MapInterface(45): " << params.text() << "\n";
  // A volume of less than one cluster, or without records, has no tree.
  if (params.sectorsPerCluster == 0 || params.totalSectors / params.sectorsPerCluster == 0 ||
      params.sectorsPerFileRecord == 0 || !source)
    return nullptr;
  std::vector<ntfs::RunlistEntry> runlist;
  {
    // The drive exists only for the recreation and is destroyed before source is moved into the
    // map.
    NTFSDrive drive(source, params, unreadable);
    drive.setInterfaceCallback(progress);
    // A Cancel stops the recreation but keeps the partial runlist; an empty one still yields null
    // below.
    try {
      ntfs::recreateMftRunlist(drive, recordRuns, &runlist);
    } catch (const InterruptedException&) {
      // The runlist built so far is used.
    }
  }
  if (runlist.empty()) return nullptr;
  DebugLog() << "MapInterface(61): ";
  ntfs::runlistText(DebugLog(), runlist);
  DebugLog() << "\n";
  // Nothing here catches an exception from the map's constructor, so a Cancel while the root is
  // read reaches the caller.
  auto map = std::make_unique<NTFSMapImpl>(std::move(source), params, std::move(runlist), unreadable);
  map->setInterfaceCallback(progress);
  return map;
}

MapMaker ntfsMapMaker() {
  MapMaker maker;
  maker.create = [](MapBuildContext& context) -> std::unique_ptr<Map> {
    const auto* params = std::get_if<NTFS_FS_PARAMS>(&context.params);
    // Parameters of another kind return null without the message.
    if (!params) return nullptr;
    auto map = createNtfsMap(context.source, *params, scannedRecordRuns(context.results),
                             context.results.unreadable.known(), context.progress);
    if (!map) context.userInterface.message(false, _(kCannotRecreate), false, nullptr);
    return map;
  };
  return maker;
}

void registerNtfsMapMaker() { registerMapMaker(FsKind::NTFS, ntfsMapMaker()); }

}  // namespace tree
