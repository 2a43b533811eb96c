#pragma once
// The runs of NTFS file records in a buffer of sectors, as the sector scan
// reports them: the tree can then be built over an image without a scan
// (the fuzz targets and the tests).
#include <vector>

#include "main/Array.h"
#include "scan/ScanResults.h"

namespace ntfs {

std::vector<NtfsRecordRun> fileRecordRuns(ConstArray sectors);

}  // namespace ntfs
