#pragma once
// Where the $MFT lies: its runlist from record 0 at the boot sector's $MFT or
// $MFTMirr location, completed or replaced by the runs of file records the
// scan found, each placed at the MFT position its records reveal.
#include <cstdint>
#include <vector>

#include "ntfs/NtfsFileParser.h"
#include "ondisk/ntfs/Runlist.h"
#include "scan/ScanResults.h"

namespace ntfs {

enum class MftLocation { Mft = 0, MftMirr = 1 };

// Leaves the parser's $MFT runlist set (to the one-record runlist at the
// location when record 0 cannot be used).
bool readMftRunlist(NtfsFileParser& parser, MftLocation location);

// Possibly empty. `scanned` in ascending first sector. A Cancel
// (InterruptedException from the volume's callback) propagates; the caller
// keeps what `partial` holds by then.
std::vector<RunlistEntry> recreateMftRunlist(NTFSDrive& drive, const std::vector<NtfsRecordRun>& scanned,
                                             std::vector<RunlistEntry>* partial = nullptr);

// The clusters a runlist covers in its stream.
uint64_t runlistClusters(const std::vector<RunlistEntry>& entries);

}  // namespace ntfs
