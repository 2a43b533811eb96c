#pragma once
// Making the NTFS tree: the $MFT runlist from the boot sector's locations and
// the scanned file records, then the tree over it.
#include <memory>
#include <vector>

#include "main/InterfaceCallback.h"
#include "ntfs/NTFSMapImpl.h"
#include "scan/ScanResults.h"
#include "tree/BuildMap.h"

namespace tree {

// Null when no $MFT runlist can be recreated; `progress` (may be null) is
// attached to the returned map. A Cancel during the recreation ends only the
// recreation; one while the root is read propagates.
std::unique_ptr<NTFSMapImpl> createNtfsMap(DriverPtr source, const NTFS_FS_PARAMS& params,
                                           const std::vector<NtfsRecordRun>& recordRuns,
                                           const std::vector<UnreadableRange>& unreadable,
                                           InterfaceCallback* progress);

// The scanned runs of file records in ascending first sector.
std::vector<NtfsRecordRun> scannedRecordRuns(const ScanResults& results);

MapMaker ntfsMapMaker();
void registerNtfsMapMaker();

}  // namespace tree
