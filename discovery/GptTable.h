#pragma once
// The Source's GUID partition table, read from the primary copy or, when that
// is damaged or gone, from the backup at the Source's last sector.
#include <cstdint>
#include <functional>
#include <vector>

#include "ondisk/gpt/Gpt.h"
#include "storage/Sector.h"

class Driver;

struct GptCopyState {
  Lba headerLba = 0;
  GptHeaderStatus status = GptHeaderStatus::NoSignature;
  bool entriesSound = false;  // the entry array was read and its CRC matches
  GptHeader header;           // what the copy says, as far as its sector was read
  bool sound() const { return status == GptHeaderStatus::Sound && entriesSound; }
};

struct GptTable {
  GptCopyState primary;
  GptCopyState backup;
  bool found = false;       // one copy is sound: header and entries below come from it
  bool fromBackup = false;  // the primary copy is not, the backup is
  GptHeader header;
  std::vector<GptEntry> entries;
  std::vector<uint8_t> entryArray;  // the sound copy's entry array, whole sectors
};

// Reads count sectors at lba into buffer; false when they cannot be read.
using GptSectorReader = std::function<bool(Lba lba, uint64_t count, uint8_t* buffer)>;

// Reads both copies; never throws on what the Source holds. A backup copy is
// not taken when the primary is gone and sector 0 holds an MBR with entries.
GptTable readGptTable(const Driver& driver);
// The same over any sectors: a disk of diskSectors sectors read through read
// (the Source with the reconstruction's changes laid over it, say).
GptTable readGptTable(const GptSectorReader& read, uint64_t diskSectors);
