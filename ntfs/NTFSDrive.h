#pragma once
// One NTFS volume on the Source: its parameters, clusters and their sectors.
// The runlist reader reads through it, so every cluster number that comes
// from the volume is checked here before a sector is touched.
#include <cstdint>
#include <vector>

#include "ondisk/ntfs/NtfsBoot.h"
#include "ondisk/ntfs/RunlistReader.h"
#include "scan/ScanResults.h"
#include "storage/Driver.h"
#include "tree/Drive.h"

class NTFSDrive : public Drive, public ntfs::ClusterVolume {
 public:
  static constexpr uint64_t kNoLba = 0xFFFFFFFFFFFFFFFFull;

  // Throws InternalError "NTFSDrive(30)" for parameters no NTFS volume
  // has (no clusters, no record size): the tree is never made for them.
  NTFSDrive(DriverPtr driver, const NTFS_FS_PARAMS& params, std::vector<UnreadableRange> unreadable = {});

  const NTFS_FS_PARAMS& params() const { return params_; }
  const DriverPtr& driver() const { return driver_; }
  uint64_t clusters() const { return clusters_; }
  uint64_t recordSectors() const { return params_.sectorsPerFileRecord; }
  uint64_t recordBytes() const { return params_.sectorsPerFileRecord * sectorSize(); }
  uint64_t clusterBytes() const { return params_.sectorsPerCluster * sectorSize(); }

  // kNoLba (and a debug line) for a cluster outside the volume.
  uint64_t clusterToLba(uint64_t lcn) const override;
  // sectors 0 reads one cluster.
  bool readClusters(uint64_t lcn, void* buffer, uint64_t sectors);

  uint64_t bytesPerSector() const override { return sectorSize(); }
  uint64_t sectorsPerCluster() const override { return params_.sectorsPerCluster; }
  // Fails without reading for sectors outside the Source.
  bool readSectors(uint64_t lba, uint64_t count, void* buffer) override;

 private:
  DriverPtr driver_;
  NTFS_FS_PARAMS params_;
  uint64_t clusters_;
};
