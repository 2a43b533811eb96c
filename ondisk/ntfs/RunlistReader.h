#pragma once
// Reads any range of a non-resident stream through its runlist: normal runs
// from the volume, sparse runs as zeros, compressed units decompressed (one
// unit cached, so sector-by-sector reading decompresses each unit once).
#include <cstdint>
#include <vector>

#include "ondisk/ntfs/Runlist.h"
#include "storage/Driver.h"

namespace ntfs {

// What the reader needs from an NTFS volume: its geometry, where a cluster
// lies on the Source, and sector reads.
class ClusterVolume {
 public:
  virtual ~ClusterVolume() = default;
  virtual uint64_t bytesPerSector() const = 0;
  virtual uint64_t sectorsPerCluster() const = 0;
  virtual uint64_t clusterToLba(uint64_t lcn) const = 0;
  virtual bool readSectors(uint64_t lba, uint64_t count, void* buffer) = 0;
};

// A volume that starts at `firstLba` of a Driver.
class DriverVolume : public ClusterVolume {
 public:
  DriverVolume(DriverPtr driver, uint64_t firstLba, uint64_t sectorsPerCluster);
  uint64_t bytesPerSector() const override { return driver_->sectorSize(); }
  uint64_t sectorsPerCluster() const override { return sectorsPerCluster_; }
  // All ones when the cluster lies beyond any addressable sector.
  uint64_t clusterToLba(uint64_t lcn) const override;
  // Fails without reading for sectors past the end of the Source.
  bool readSectors(uint64_t lba, uint64_t count, void* buffer) override;

 private:
  DriverPtr driver_;
  uint64_t firstLba_;
  uint64_t sectorsPerCluster_;
};

class RunlistReader {
 public:
  // The volume must outlive the reader. Throws InternalError
  // "RunlistReader(33)" for a geometry no NTFS volume has (no sectors, no
  // clusters, or clusters above 2 MiB).
  explicit RunlistReader(ClusterVolume& volume);

  void setRunlist(std::vector<RunlistEntry> entries);
  const std::vector<RunlistEntry>& runlist() const { return runlist_; }

  // `count` sectors of the volume's sector size from stream sector `first`
  // into `destination` (count x bytes per sector bytes).
  bool read(uint64_t first, uint64_t count, void* destination);

 private:
  static constexpr uint64_t kNone = ~uint64_t{0};

  void resetCursor();
  bool seek(uint64_t cluster);
  bool serveFromCache(uint64_t& sector, uint64_t& count, uint8_t*& out) const;
  void decompressUnit(uint64_t unitFirstSector);
  bool readEntry(const RunlistEntry& entry, uint64_t& sector, uint64_t& count, uint8_t*& out);

  ClusterVolume& volume_;
  uint64_t bytesPerSector_;
  uint64_t sectorsPerCluster_;
  uint64_t bytesPerCluster_;
  uint64_t unitSectors_;
  uint64_t unitBytes_;
  std::vector<RunlistEntry> runlist_;

  size_t cursor_ = 0;
  uint64_t cursorStart_ = 0;  // stream cluster where runlist_[cursor_] starts
  size_t chainStart_ = kNone;

  std::vector<uint8_t> compressed_;
  std::vector<uint8_t> cache_;
  uint64_t cacheFirst_ = kNone;
  uint64_t cacheValid_ = 0;  // sectors
};

}  // namespace ntfs
