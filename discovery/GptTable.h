#pragma once
// The Source's GUID partition table, read from the primary copy or, when that
// is damaged or gone, from the backup at the Source's last sector.
#include <cstdint>
#include <vector>

#include "ondisk/gpt/Gpt.h"
#include "storage/Sector.h"

class Driver;

struct GptCopyState {
  Lba headerLba = 0;
  GptHeaderStatus status = GptHeaderStatus::NoSignature;
  bool entriesSound = false;  // the entry array was read and its CRC matches
  bool sound() const { return status == GptHeaderStatus::Sound && entriesSound; }
};

struct GptTable {
  GptCopyState primary;
  GptCopyState backup;
  bool found = false;       // one copy is sound: header and entries below come from it
  bool fromBackup = false;  // the primary copy is not, the backup is
  GptHeader header;
  std::vector<GptEntry> entries;
};

// Reads both copies; never throws on what the Source holds. A backup copy is
// not taken when the primary is gone and sector 0 holds an MBR with entries.
GptTable readGptTable(const Driver& driver);
