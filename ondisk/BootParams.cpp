#include "ondisk/BootParams.h"

std::optional<BootParams> decodeBoot(ConstArray sector) {
  BootParams params;
  if (std::optional<FatBootParams> fat = decodeFatBoot(sector)) {
    params.kind = FsKind::FAT;
    params.fat = *fat;
    return params;
  }
  if (std::optional<NtfsBootParams> ntfs = decodeNtfsBoot(sector)) {
    params.kind = FsKind::NTFS;
    params.ntfs = *ntfs;
    return params;
  }
  return std::nullopt;
}

bool sameBootParams(const BootParams& a, const BootParams& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == FsKind::FAT) return a.fat == b.fat;
  if (a.kind == FsKind::NTFS) return a.ntfs == b.ntfs;
  return false;
}
