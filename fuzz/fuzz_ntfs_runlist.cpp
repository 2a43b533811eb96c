// Runlists from arbitrary bytes, split into extents, then read through a
// RunlistReader over a small volume whose clusters come from the input too.
#include <cstdint>
#include <cstring>
#include <vector>

#include "main/DebugLog.h"
#include "ondisk/ntfs/Runlist.h"
#include "ondisk/ntfs/RunlistReader.h"
#include "storage/Sector.h"

using namespace ntfs;

namespace {

// A ClusterVolume over an in-memory disk with one sector per cluster, so a cluster number is its
// own LBA.
class FuzzVolume : public ClusterVolume {
 public:
  explicit FuzzVolume(std::vector<uint8_t> disk) : disk_(std::move(disk)) {}
  uint64_t bytesPerSector() const override { return kSectorSize; }
  uint64_t sectorsPerCluster() const override { return 1; }
  uint64_t clusterToLba(uint64_t lcn) const override { return lcn; }
  bool readSectors(uint64_t lba, uint64_t count, void* buffer) override {
    uint64_t sectors = disk_.size() / kSectorSize;
    // The count test is written as a subtraction so that it cannot overflow: on 32 sectors, lba 30
    // with count 3 gives 3 > 2 and is refused.
    if (lba > sectors || count > sectors - lba) return false;
    std::memcpy(buffer, disk_.data() + lba * kSectorSize, count * kSectorSize);
    return true;
  }

 private:
  std::vector<uint8_t> disk_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (selectDebugSink("null"), true);
  (void)quiet;
  if (size < 4 || size > 65536) return 0;
  const bool compressed = data[0] & 1;
  const uint64_t firstSector = data[1];
  const uint64_t sectors = 1 + data[2] % 64;
  const uint8_t extents = 1 + data[3] % 3;
  std::vector<uint8_t> runs(data + 4, data + size);

  RunlistParser parser(compressed);
  size_t at = 0;
  // Adding one makes the extents cover every byte: 10 bytes in 3 extents gives lengths 4, 4 and 2,
  // while 4 bytes give 2, 2 and 0, so an empty extent can be parsed.
  size_t piece = runs.size() / extents + 1;
  bool ok = true;
  for (uint8_t e = 0; e < extents && ok; ++e) {
    size_t length = std::min(piece, runs.size() - at);
    std::vector<uint8_t> extent(runs.begin() + static_cast<std::ptrdiff_t>(at),
                                runs.begin() + static_cast<std::ptrdiff_t>(at + length));
    ok = parser.parseRunlist(extent.data(), static_cast<uint32_t>(extent.size()));
    at += length;
  }
  // The runlist is finished only when every extent parsed.
  if (!ok || !parser.finish()) return 0;
  parser.streamClusters();

  // The volume: the input repeated over 32 one-sector clusters.
  std::vector<uint8_t> disk(32 * kSectorSize);
  // The earlier size check (at least 4) keeps the modulo from dividing by zero.
  for (size_t i = 0; i < disk.size(); ++i) disk[i] = data[i % size];
  FuzzVolume volume(std::move(disk));
  RunlistReader reader(volume);
  reader.setRunlist(parser.entries());
  std::vector<uint8_t> out(sectors * kSectorSize);
  // The first sector can be up to 255, so a read can start beyond the 32 clusters on the disk.
  reader.read(firstSector, sectors, out.data());
  // And backwards, which restarts the cursor.
  if (firstSector > 0) reader.read(firstSector - 1, 1, out.data());
  return 0;
}
