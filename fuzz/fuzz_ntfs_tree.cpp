// An NTFS volume image from arbitrary bytes, addressed by its own boot sector
// and the file records a scan would find in it: the $MFT runlist, the tree
// with its links and unlinked records, the reports, every entry's record
// listing and every file's and stream's data (read at offsets and streamed as
// recovery does) must finish without bad reads, sanitizer reports or work
// out of proportion to the image.
#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzTreeVisit.h"
#include "main/DebugLog.h"
#include "ntfs/NtfsMapMaker.h"
#include "ondisk/ntfs/NtfsBoot.h"
#include "ntfs/RecordRuns.h"
#include "storage/Driver.h"
#include "storage/ReaderMemory.h"
#include "tree/BuildMap.h"
#include "tree/MapIterator.h"
#include "tree/Parser.h"
#include "tree/Recoverer.h"
#include "storage/Sector.h"

namespace {

constexpr size_t kMaxImageBytes = 4u << 20;
constexpr uint64_t kMaxClaimFactor = 64;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (selectDebugSink("null"), true);
  (void)quiet;
  if (size < kSectorSize || size > kMaxImageBytes) return 0;
  std::vector<uint8_t> image(data, data + size);
  image.resize(sectorsFor(image.size()) * kSectorSize);
  const uint64_t imageSectors = image.size() / kSectorSize;

  NTFS_FS_PARAMS params;
  std::optional<NtfsBootParams> boot = decodeNtfsBoot(ConstArray(image.data(), kSectorSize));
  if (!boot) return 0;
  params = ntfsFsParamsFromBoot(0, *boot);
  if (params.sectorsPerCluster == 0 || params.sectorsPerFileRecord == 0 || params.totalSectors == 0) return 0;
  if (params.totalSectors > imageSectors * kMaxClaimFactor) return 0;

  // The file records a scan would report, as runs.
  const std::vector<NtfsRecordRun> runs =
      ntfs::fileRecordRuns(ConstArray(image.data(), static_cast<uint32_t>(image.size())));

  auto driver = std::make_shared<Driver>(std::make_shared<dt::ReaderMemory>(std::move(image)), kSectorSize);
  std::unique_ptr<tree::NTFSMapImpl> map = tree::createNtfsMap(driver, params, runs, {}, nullptr);
  if (!map) return 0;
  tree::finishMap(*map, nullptr, false);

  fuzztree::exerciseTree(*map, map->rootKey(), imageSectors * kSectorSize);
  return 0;
}
