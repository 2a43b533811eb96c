#pragma once
// A boot sector of either kind, as the scanner records it.
#include <optional>

#include "main/Array.h"
#include "ondisk/fat/FatBoot.h"
#include "ondisk/FsTypes.h"
#include "ondisk/ntfs/NtfsBoot.h"

struct BootParams {
  FsKind kind = FsKind::None;  // FAT or NTFS; only the matching member is meaningful
  FatBootParams fat;
  NtfsBootParams ntfs;
};

// FAT is tried first: a sector that reads as both is a FAT boot sector.
std::optional<BootParams> decodeBoot(ConstArray sector);
// Params of different kinds are never the same.
bool sameBootParams(const BootParams& a, const BootParams& b);

// A FAT or NTFS boot sector written for sectors of 1024 to 4096 bytes, which
// the volume readers (512-byte sectors) cannot follow; empty for anything
// else. It lets a scan say why such a volume is not offered.
struct ForeignSectorBoot {
  FsKind kind = FsKind::None;
  uint32_t bytesPerSector = 0;
};
std::optional<ForeignSectorBoot> decodeForeignSectorBoot(ConstArray sector);
