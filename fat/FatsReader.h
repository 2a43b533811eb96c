#pragma once
// The FAT of one volume as the tree reads it: each FAT sector comes from the
// copy the FAT analysis found more plausible, and the last sector (three for
// FAT12, whose entries straddle sectors) is cached so that walking a chain
// within one sector costs a single read.
#include <cstdint>
#include <vector>

#include "fat/Bitmap.h"
#include "main/Array.h"
#include "ondisk/fat/FatBoot.h"
#include "ondisk/fat/FatEntry.h"
#include "ondisk/FsTypes.h"
#include "storage/Driver.h"

class FatsReader {
 public:
  // fatCopyChoice: one bit per FAT sector, set = read that sector from the mirror.
  // Throws InternalError "FatsReader(24)" for a sector size other than 512
  // or a FAT size that fits no FAT variant.
  FatsReader(DriverPtr driver, const FAT_FS_PARAMS& params, const Bitmap& fatCopyChoice);

  bool isValidCluster(uint64_t cl) const { return cl >= 2 && cl < clusterEnd_; }
  // 0 for an invalid cluster or one the FAT cannot describe. An entry of the
  // FAT16 or FAT32 sector in the cache is read here, without a call: chain
  // walks read one per cluster of every file.
  uint32_t readFatEntryOf(uint64_t cl) {
    if (entryShift_ != 0 && isValidCluster(cl) && (cl >> entryShift_) == cachedGroup_) {
      const uint32_t index = static_cast<uint32_t>(cl & ((1u << entryShift_) - 1));
      return readWideFatEntry(entryBits_, index, ConstArray(cache_.data(), static_cast<uint32_t>(cache_.size())));
    }
    return readUncachedEntry(cl);
  }
  ClusterKind classify(uint32_t value) const { return classifyFatBits(entryBits_, value); }
  // Runs of sectors with the same copy choice in one request each; a run that
  // cannot be read is zero bytes.
  void readFatSectors(uint32_t first, uint32_t count, uint8_t* buffer);

  FatType variant() const { return variant_; }
  uint64_t clusterEnd() const { return clusterEnd_; }
  const FAT_FS_PARAMS& params() const { return params_; }
  const Bitmap& fatCopyChoice() const { return fatCopyChoice_; }

 private:
  bool fromMirror(uint32_t fatSector) const;
  uint32_t readUncachedEntry(uint64_t cl);

  DriverPtr driver_;
  FAT_FS_PARAMS params_;
  Bitmap fatCopyChoice_;
  uint64_t clusterEnd_;
  FatType variant_;
  uint32_t entryBits_;
  // log2 of the entries in one FAT sector for FAT16 and FAT32; 0 for FAT12,
  // whose cache holds a group of three sectors.
  uint32_t entryShift_;
  uint64_t cachedGroup_ = ~0ull;
  std::vector<uint8_t> cache_;
};
