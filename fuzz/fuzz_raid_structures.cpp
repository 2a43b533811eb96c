// The links RAID detection checks, over an assembled set made of arbitrary
// bytes: boot sectors, partition tables, FATs, folders and NTFS file records
// that point anywhere. Nothing may read out of bounds, throw or trip the
// sanitizers.
#include <cstdint>
#include <vector>

#include "raid/StructureChecks.h"
#include "storage/ReaderMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dt::ReaderMemory set(std::vector<uint8_t>(data, data + size));
  raid::checkStructures(set);
  return 0;
}
