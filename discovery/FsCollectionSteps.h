#pragma once
// The steps that assemble a candidate collection, one evidence group each, in
// the order they must run: later steps match against what earlier ones found.
#include <cstdint>

#include "main/InterfaceCallback.h"
#include "discovery/FsCollection.h"

namespace fscollect {

struct StepContext {
  const ScanResults& results;
  const Driver& driver;
  uint64_t collectionLimit;
  uint64_t totalSectors;
  bool isFloppy;
  UsesInterfaceCallback& progress;  // check() during the Source reads
};

void addPartitionEntries(FsCollection& collection, const StepContext& ctx);
// The entries of the Source's GUID partition table (read from the Source).
void addGptEntries(FsCollection& collection, const StepContext& ctx);
void addBootSectors(FsCollection& collection, const StepContext& ctx);
void addSubDirectories(FsCollection& collection, const StepContext& ctx);
void addRootDirectories(FsCollection& collection, const StepContext& ctx);
void addFats(FsCollection& collection, const StepContext& ctx);
void addNtfsVolumes(FsCollection& collection, const StepContext& ctx);
void computeSizes(FsCollection& collection, const StepContext& ctx);

// The FAT variant a highest cluster number needs (the limits of
// ondisk/fat/FatEntry.h).
FatType variantForMaxCluster(uint64_t maxCluster);

}  // namespace fscollect
