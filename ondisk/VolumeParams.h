#pragma once
// How a volume of either kind is addressed once found: a FAT_FS_PARAMS, an
// NTFS_FS_PARAMS, or nothing (no intact file system).
#include <string>
#include <variant>

#include "ondisk/FsTypes.h"
#include "ondisk/fat/FatBoot.h"
#include "ondisk/ntfs/NtfsBoot.h"

using VolumeParams = std::variant<std::monostate, FAT_FS_PARAMS, NTFS_FS_PARAMS>;

inline FsKind volumeKind(const VolumeParams& params) {
  if (std::holds_alternative<FAT_FS_PARAMS>(params)) return FsKind::FAT;
  if (std::holds_alternative<NTFS_FS_PARAMS>(params)) return FsKind::NTFS;
  return FsKind::None;
}

// False for no volume.
inline bool volumeParamsValid(const VolumeParams& params) {
  if (const auto* fat = std::get_if<FAT_FS_PARAMS>(&params)) return fat->isValid();
  if (const auto* ntfs = std::get_if<NTFS_FS_PARAMS>(&params)) return ntfs->isValid();
  return false;
}

// The labelled text of the parameters; empty for no volume.
inline std::string volumeParamsText(const VolumeParams& params) {
  if (const auto* fat = std::get_if<FAT_FS_PARAMS>(&params)) return fat->text();
  if (const auto* ntfs = std::get_if<NTFS_FS_PARAMS>(&params)) return ntfs->text();
  return std::string();
}
