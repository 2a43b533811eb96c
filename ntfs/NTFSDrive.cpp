/*
 * Wraps a source driver as an NTFS volume, turning cluster numbers into sector addresses and
 * refusing cluster or sector ranges outside the volume or the source.
 */
#include "ntfs/NTFSDrive.h"

#include <stdexcept>

#include "main/DebugLog.h"
#include "main/Errors.h"

// Base classes are built before driver_ takes the pointer, so `driver` is read there before it is
// moved.
NTFSDrive::NTFSDrive(DriverPtr driver, const NTFS_FS_PARAMS& params, std::vector<UnreadableRange> unreadable)
    : Drive(driver ? driver->reader() : nullptr, driver ? driver->sectorSize() : 0, std::move(unreadable)),
      driver_(std::move(driver)),
      params_(params),
      clusters_(params.sectorsPerCluster ? params.totalSectors / params.sectorsPerCluster : 0) {
  if (!driver_ || clusters_ == 0 || params_.sectorsPerFileRecord == 0) throw InternalError("NTFSDrive(30)");
}

uint64_t NTFSDrive::clusterToLba(uint64_t lcn) const {
  if (lcn >= clusters_) {
    DebugLog() << "NTFSDrive(65)" << '\n';
    return kNoLba;
  }
  // Below the cluster count, so the product stays within the volume's sectors.
  return params_.startingLba + lcn * params_.sectorsPerCluster;
}

bool NTFSDrive::readClusters(uint64_t lcn, void* buffer, uint64_t sectors) {
  if (lcn >= clusters_) {
    DebugLog() << "NTFSDrive(44)" << '\n';
    return false;
  }
  if (sectors == 0) sectors = params_.sectorsPerCluster;
  return readSectors(clusterToLba(lcn), sectors, buffer);
}

bool NTFSDrive::readSectors(uint64_t lba, uint64_t count, void* buffer) {
  const uint64_t sectors = driver_->sectorCount();
  // Checking lba first lets the count check be a subtraction, so lba + count cannot overflow.
  if (lba > sectors || count > sectors - lba) return false;
  return Drive::readSectors(lba, count, buffer);
}
