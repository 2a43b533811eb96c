/*
 * Walks a sector buffer looking for NTFS file records and groups back-to-back records of the same
 * size into runs. A miss advances one sector, and a hit skips over the whole record.
 */
#include "ntfs/RecordRuns.h"

#include <algorithm>

#include "ondisk/ntfs/NtfsRecord.h"

namespace ntfs {

std::vector<NtfsRecordRun> fileRecordRuns(ConstArray sectors) {
  // Every sector is tried, as the scanner tries it, without logging each miss.
  RecordLoggingOff quiet;
  constexpr uint32_t kLargestRecord = 4096;
  std::vector<NtfsRecordRun> runs;
  const uint64_t count = sectors.size() / kRecordSectorSize;
  for (uint64_t lba = 0; lba < count;) {
    const uint32_t at = static_cast<uint32_t>(lba * kRecordSectorSize);
    FileRecordHeader header;
    // At most 4096 bytes are tested, and fewer near the buffer's end.
    if (!testFileRecord(sectors.sub(at, std::min(sectors.size() - at, kLargestRecord)), header)) {
      ++lba;
      continue;
    }
    // Records of 2 sectors at LBA 0, 2 and 4 form one run {0, 2, 3}. A different size or a gap
    // starts a new run.
    if (!runs.empty() && runs.back().endLba() == lba && runs.back().recordSectors == header.sectors)
      ++runs.back().count;
    else
      runs.push_back(NtfsRecordRun{static_cast<uint32_t>(lba), static_cast<uint16_t>(header.sectors), 1});
    lba += header.sectors;
  }
  return runs;
}

}  // namespace ntfs
