#pragma once
// What the analysis and its front ends know about each kind of file system
// beyond the evidence that finds it, in one table (FsKinds.cpp): a new kind
// adds its row there. Code that names, sizes or describes a boot sector of
// any kind asks this table instead of switching on the kind.
#include <cstdint>
#include <string>
#include <variant>

#include "ondisk/BootParams.h"
#include "ondisk/FsTypes.h"
#include "ondisk/VolumeParams.h"

struct FsKindFacts {
  FsKind kind;
  // The kind's word in texts and in tvx's output ("FAT", "NTFS"); not translated.
  const char* name;
  // The word of one variant ("FAT32"); null when the kind has no variants.
  const char* (*variantName)(FatType variant);
  // The variant a boot sector of the kind states; FatType::None for a kind without variants.
  FatType (*bootVariant)(const BootParams& boot);
  // The MBR system id a partition holding the boot sector's volume carries.
  uint8_t (*systemId)(const BootParams& boot);
  // The sectors the volume spans by its boot sector (its backup included);
  // wide, as a damaged total may be the largest 64-bit number.
  __int128 (*statedSectors)(const BootParams& boot);
  // The boot sector's parameters as labelled lines, for the debug log.
  std::string (*bootText)(const BootParams& boot);
};

// The facts of a kind the analysis lists; null for None and the found-files tree.
const FsKindFacts* fsKindFacts(FsKind kind);
// The kind's word, empty for a kind the table does not hold.
std::string fsKindName(FsKind kind);
// The variant's word, else the kind's; empty for a kind the table does not hold.
std::string fsVariantName(FsKind kind, FatType variant);

// Whether a probe found any file system (the kind does not matter to the caller).
inline bool volumeFound(const VolumeParams& params) { return !std::holds_alternative<std::monostate>(params); }
