/*
 * Reads FAT entries by cluster number and sends each FAT sector to the copy its bit in
 * fatCopyChoice picks. readFatSectors splits a request into runs that share a copy.
 * readUncachedEntry loads the sector, or the FAT12 group of three sectors, that holds an entry
 * into the single cache and tags it with cachedGroup_, which the inline readFatEntryOf checks
 * first for FAT16 and FAT32. Out-of-range clusters and entries past the FAT read as 0.
 */
#include "fat/FatsReader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "main/Array.h"
#include "ondisk/fat/FatEntry.h"
#include "main/Errors.h"

namespace {
constexpr uint32_t kSector = kSectorSize;
// 1024 entries of 12 bits take 1536 bytes, exactly three 512-byte sectors, so no entry straddles
// two groups.
constexpr uint32_t kFat12GroupEntries = 1024;  // three sectors hold exactly 1024 packed entries
constexpr uint32_t kFat12GroupSectors = 3;
}  // namespace

FatsReader::FatsReader(DriverPtr driver, const FAT_FS_PARAMS& params, const Bitmap& fatCopyChoice)
    : driver_(std::move(driver)),
      params_(params),
      fatCopyChoice_(fatCopyChoice),
      clusterEnd_(uint64_t{params.clusterCount()} + 2),
      variant_(fatTypeFromFatSectors(params.sectorsPerFat)),
      entryBits_(fatEntryBits(variant_)),
      entryShift_(variant_ == FatType::FAT16 ? 8 : variant_ == FatType::FAT32 ? 7 : 0) {
  const bool known = variant_ == FatType::FAT12 || variant_ == FatType::FAT16 || variant_ == FatType::FAT32;
  if (!driver_ || driver_->sectorSize() != kSector || !known) throw InternalError("FatsReader(24)");
  cache_.assign(variant_ == FatType::FAT12 ? kFat12GroupSectors * kSector : kSector, 0);
}

bool FatsReader::fromMirror(uint32_t fatSector) const {
  // Sectors beyond the bitmap are read from the first FAT.
  return fatSector < fatCopyChoice_.size() && fatCopyChoice_.test(fatSector);
}

void FatsReader::readFatSectors(uint32_t first, uint32_t count, uint8_t* buffer) {
  uint32_t done = 0;
  while (done < count) {
    const bool mirror = fromMirror(first + done);
    uint32_t run = 1;
    while (done + run < count && fromMirror(first + done + run) == mirror) ++run;
    const uint64_t base = mirror ? params_.fatMirrLba : params_.fatLba;
    uint8_t* out = buffer + uint64_t{done} * kSector;
    if (!driver_->readSectors(base + first + done, run, out)) std::memset(out, 0, uint64_t{run} * kSector);
    done += run;
  }
}

uint32_t FatsReader::readUncachedEntry(uint64_t cl) {
  if (!isValidCluster(cl)) return 0;
  const uint32_t fatSectors = params_.sectorsPerFat;
  if (variant_ == FatType::FAT12) {
    const uint64_t group = cl / kFat12GroupEntries;
    const uint64_t first = group * kFat12GroupSectors;
    // The byte offset of the entry within its group; for example, cluster 1025 is in group 1,
    // which starts at FAT sector 3, at byte 1 * 3 / 2 = 1.
    const uint64_t pos = (cl % kFat12GroupEntries) * 3 / 2;
    // The entry's two bytes must lie inside the FAT.
    if (fatSectors < first + (pos + 1) / kSector + 1) return 0;
    if (cachedGroup_ != group) {
      std::fill(cache_.begin(), cache_.end(), 0);
      // A group at the FAT's end may have fewer than three sectors; the rest of the cache stays
      // zero from the fill.
      const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(kFat12GroupSectors, fatSectors - first));
      readFatSectors(static_cast<uint32_t>(first), count, cache_.data());
      cachedGroup_ = group;
    }
    return readFatEntry(variant_, static_cast<uint32_t>(cl % kFat12GroupEntries),
                        ConstArray(cache_.data(), static_cast<uint32_t>(cache_.size())));
  }
  // For example, FAT16 cluster 1000 lies in sector 1000 >> 8 = 3, at index 1000 & 255 = 232.
  const uint64_t sector = cl >> entryShift_;
  if (sector >= fatSectors) return 0;
  if (cachedGroup_ != sector) {
    readFatSectors(static_cast<uint32_t>(sector), 1, cache_.data());
    cachedGroup_ = sector;
  }
  return readFatEntry(variant_, static_cast<uint32_t>(cl & ((1u << entryShift_) - 1)), ConstArray(cache_.data(), kSector));
}
