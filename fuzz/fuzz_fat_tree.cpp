// A FAT volume image from arbitrary bytes, addressed by its own boot sector:
// the FAT copy analysis, the tree with its links and found directories, the
// report walk, the entry details and every file's data (read at offsets and
// streamed as recovery does) must finish without bad reads, sanitizer reports
// or work out of proportion to the image.
#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzTreeVisit.h"
#include "fat/FatMapMaker.h"
#include "main/DebugLog.h"
#include "tree/Recoverer.h"
#include "ondisk/fat/DirSector.h"
#include "ondisk/fat/FatBoot.h"
#include "storage/Driver.h"
#include "storage/ReaderMemory.h"
#include "tree/BuildMap.h"
#include "tree/MapIterator.h"
#include "tree/Parser.h"
#include "storage/Sector.h"

namespace {

constexpr size_t kMaxImageBytes = 4u << 20;
// A boot sector may claim a volume larger than the bytes at hand (the rest
// reads as failed sectors); beyond this factor the input is not worth a run.
constexpr uint64_t kMaxClaimFactor = 64;
constexpr size_t kMaxDirectoryRuns = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (selectDebugSink("null"), true);
  (void)quiet;
  if (size < kSectorSize || size > kMaxImageBytes) return 0;
  std::vector<uint8_t> image(data, data + size);
  image.resize(sectorsFor(image.size()) * kSectorSize);

  FAT_FS_PARAMS params;
  if (!makeFatFsParams(0, ConstArray(image.data(), kSectorSize), params)) return 0;
  const uint64_t imageSectors = image.size() / kSectorSize;
  if (params.totalSectors > imageSectors * kMaxClaimFactor) return 0;

  auto driver = std::make_shared<Driver>(std::make_shared<dt::ReaderMemory>(std::move(image)), kSectorSize);
  // The directory sectors a scan would report, one run each: they feed the
  // found directories no listing reaches.
  std::vector<DirectoryRun> runs;
  const std::vector<uint8_t>& bytes = static_cast<dt::ReaderMemory&>(*driver->reader()).bytes();
  for (uint64_t lba = 1; lba < imageSectors && runs.size() < kMaxDirectoryRuns; ++lba) {
    const auto info = checkDirSector(ConstArray(bytes.data() + lba * kSectorSize, kSectorSize), 0, 0);
    if (info)
      runs.push_back(DirectoryRun{static_cast<uint32_t>(lba), 1, info->isFirst, info->isFull, info->dotCluster,
                                  info->dotDotCluster, info->maxCluster});
  }

  // Parameters that passed the boot sector test must build: an exception
  // out of here aborts the run.
  std::unique_ptr<tree::FATMapImpl> map = tree::createFatMap(driver, params, runs, {}, true, nullptr);
  tree::finishMap(*map, nullptr, true);

  fuzztree::exerciseTree(*map, map->rootKey(), imageSectors * kSectorSize);
  return 0;
}
