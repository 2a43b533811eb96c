#pragma once
// Making the FAT tree: the optional FAT copy analysis, then the tree itself.
#include <memory>
#include <vector>

#include "fat/FATMapImpl.h"
#include "main/InterfaceCallback.h"
#include "ondisk/fat/FatBoot.h"
#include "scan/ScanResults.h"
#include "storage/Driver.h"
#include "tree/BuildMap.h"

namespace tree {

// With analyzeFats the FAT copies are compared first ("Analyzing FATs"; a
// Cancel ends only that step). The tree is returned with `progress` attached
// and its root read; its links are not built yet. Throws InternalError
// ("FatsReader(24)", "FAT_FS_PARAMS(8)") for parameters no FAT volume can have.
std::unique_ptr<FATMapImpl> createFatMap(DriverPtr source, const FAT_FS_PARAMS& params,
                                         const std::vector<DirectoryRun>& directoryRuns,
                                         const std::vector<UnreadableRange>& unreadable, bool analyzeFats,
                                         InterfaceCallback* progress);
// Same, with the directory runs and unreadable ranges of a scan.
std::unique_ptr<FATMapImpl> createFatMap(DriverPtr source, const FAT_FS_PARAMS& params, const ScanResults& results,
                                         bool analyzeFats, InterfaceCallback* progress);

// The maker buildMap uses for FsKind::FAT (links are built right after creation).
MapMaker fatMapMaker();
// registerMapMaker(FsKind::FAT, fatMapMaker()).
void registerFatMapMaker();

}  // namespace tree
