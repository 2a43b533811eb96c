#pragma once
// What makes one way of putting members together right: the structures of the
// file system at the start of the assembled set must line up where they point
// at each other (the FAT copies alike, chains continuing, a folder's "." entry
// naming the cluster it was found at, NTFS file records numbered by their
// place, the boot sector's backup where it belongs). Members put together in
// the wrong order or with the wrong block size move some of them and break
// those links.
#include <cstdint>
#include <vector>

#include "ondisk/FsTypes.h"
#include "storage/Reader.h"

namespace raid {

struct StructureTally {
  FsKind kind = FsKind::None;  // the file system at the start of the set; None: none
  FatType fatType = FatType::None;
  bool partitioned = false;    // found through a partition table at the set's start
  uint64_t volumeStart = 0;    // bytes into the set
  uint32_t passed = 0;         // links that hold
  uint32_t failed = 0;         // links that are broken
  // What ranks one arrangement above another: a broken link weighs more than
  // a held one, since the right arrangement breaks none on a sound volume.
  int64_t score() const { return static_cast<int64_t>(passed) - 2 * static_cast<int64_t>(failed); }
};

// Reads at most a few hundred small pieces of the set. A piece that cannot be
// read counts neither way.
StructureTally checkStructures(dt::Reader& set);

// Every byte is zero: a blank piece, which says nothing either way.
bool allZero(const std::vector<uint8_t>& bytes);

}  // namespace raid
