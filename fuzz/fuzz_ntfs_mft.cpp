// The $MFT runlist recreated over arbitrary bytes: record 0 at the boot
// sector's $MFT and $MFTMirr locations, then the scanned runs of file records
// placed at the MFT positions their contents reveal. The result must stay on
// the volume wherever it holds clusters and the work in proportion to the image.
#include <cstdint>
#include <memory>
#include <vector>

#include "main/DebugLog.h"
#include "ntfs/MftRunlist.h"
#include "ondisk/ntfs/NtfsBoot.h"
#include "ntfs/RecordRuns.h"
#include "storage/Driver.h"
#include "storage/ReaderMemory.h"
#include "storage/Sector.h"

namespace {
constexpr size_t kMaxImageBytes = 2u << 20;
constexpr size_t kParamBytes = 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (selectDebugSink("null"), true);
  (void)quiet;
  if (size < kParamBytes + kSectorSize || size > kMaxImageBytes) return 0;
  // The first bytes choose the volume's geometry, so that the search does not
  // depend on a valid boot sector; the rest is the volume.
  NTFS_FS_PARAMS params;
  params.sectorsPerCluster = uint64_t{1} << (data[0] % 8);
  params.sectorsPerFileRecord = uint64_t{1} << (data[1] % 4);
  params.mftLcn = data[2] | (data[3] << 8);
  params.mftMirrLcn = data[4] | (data[5] << 8);
  std::vector<uint8_t> image(data + kParamBytes, data + size);
  image.resize(sectorsFor(image.size()) * kSectorSize);
  const uint64_t imageSectors = image.size() / kSectorSize;
  params.totalSectors = imageSectors + (data[6] % 4) * imageSectors;

  const std::vector<NtfsRecordRun> runs =
      ntfs::fileRecordRuns(ConstArray(image.data(), static_cast<uint32_t>(image.size())));
  // A volume of less than one cluster is refused before any volume is made.
  if (params.totalSectors < params.sectorsPerCluster) return 0;
  auto driver = std::make_shared<Driver>(std::make_shared<dt::ReaderMemory>(std::move(image)), kSectorSize);
  NTFSDrive drive(driver, params);
  const std::vector<ntfs::RunlistEntry> runlist = ntfs::recreateMftRunlist(drive, runs);
  for (const ntfs::RunlistEntry& entry : runlist) {
    if (ntfs::entryKind(entry) == ntfs::RunKind::Normal && entry.lcn + entry.diskLength > drive.clusters())
      __builtin_trap();
  }
  ntfs::NtfsFileParser parser(drive);
  parser.cache().setMftRunlist(runlist);
  if (parser.cache().recordCount() > drive.params().totalSectors) __builtin_trap();
  return 0;
}
