/*
 * Turns a boot sector into BootParams by trying the FAT decoder and then the NTFS one, and
 * compares two results by kind and matching member. It also recognises FAT or NTFS boot sectors
 * with larger sectors, which are reported rather than decoded.
 */
#include "ondisk/BootParams.h"

#include <cstring>

#include "ondisk/BootFields.h"
#include "ondisk/SectorLayout.h"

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
  // None and Found never compare equal, even to themselves.
  return false;
}

std::optional<ForeignSectorBoot> decodeForeignSectorBoot(ConstArray sector) {
  using namespace ondisk::boot;
  if (sector.size() < kSectorSize || !ondisk::hasSectorSignature(sector)) return std::nullopt;
  const uint32_t bytes = sector.u16(kSectorSizeField);
  // 512 is excluded, so an ordinary boot sector gives nothing here.
  if (bytes != 1024 && bytes != 2048 && bytes != 4096) return std::nullopt;
  char oem[kOemNameLength];
  for (uint32_t i = 0; i < kOemNameLength; ++i) oem[i] = static_cast<char>(sector.u8(kOemName + i));
  // The OEM name settles NTFS before any FAT test runs.
  if (std::memcmp(oem, "NTFS    ", kOemNameLength) == 0) return ForeignSectorBoot{FsKind::NTFS, bytes};
  const uint32_t perCluster = sector.u8(kSectorsPerCluster);
  const uint32_t fats = sector.u8(kNumberOfFats);
  // For example, 8 & 7 is 0 and passes, while 6 & 5 is 4 and fails.
  const bool powerOfTwo = perCluster != 0 && (perCluster & (perCluster - 1)) == 0;
  if (powerOfTwo && (fats == 1 || fats == 2) && sector.u16(kReservedSectors) != 0)
    return ForeignSectorBoot{FsKind::FAT, bytes};
  return std::nullopt;
}
