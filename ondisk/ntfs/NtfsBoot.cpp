#include "ondisk/ntfs/NtfsBoot.h"

#include <cstring>
#include <stdexcept>

#include "ondisk/BootFields.h"
#include "ondisk/LabelledText.h"
#include "ondisk/SectorLayout.h"
#include "main/Errors.h"

namespace {

constexpr char kNtfsOemName[] = "NTFS    ";
static_assert(sizeof kNtfsOemName - 1 == ondisk::boot::kOemNameLength);

// log2 of the sector size: a negative record-size byte gives the record size
// in bytes as a power of two.
constexpr int kSectorShift = 9;
constexpr int kByteBits = 8;

// The record size in sectors, kept in 8 bits as the boot parameters store it.
// Shifts are bounded so that a hostile byte such as -128 cannot shift past the
// word: every power of two from 2^17 bytes up is 256 sectors or more and
// truncates to 0 in 8 bits anyway.
uint8_t fileRecordSectors(int8_t code, uint8_t sectorsPerCluster) {
  if (code >= 0) return static_cast<uint8_t>(code * sectorsPerCluster);
  int shift = -code;
  if (shift < kSectorShift || shift >= kSectorShift + kByteBits) return 0;
  return static_cast<uint8_t>(1u << (shift - kSectorShift));
}

}  // namespace

std::optional<NtfsBootParams> decodeNtfsBoot(ConstArray sector) {
  using namespace ondisk::boot;
  if (!ondisk::hasSectorSignature(sector) || sector.u16(kSectorSizeField) != kSectorSize) return std::nullopt;
  if (sector.u8(kNumberOfFats) != 0 || sector.u16(kSectorsPerFat16) != 0) return std::nullopt;
  if (std::memcmp(sector.sub(kOemName, kOemNameLength).data(), kNtfsOemName, kOemNameLength) != 0)
    return std::nullopt;
  NtfsBootParams p;
  p.totalSectors = sector.u64(kNtfsTotalSectors);
  p.sectorsPerCluster = sector.u8(kSectorsPerCluster);
  p.MFTCluster = sector.u64(kNtfsMftCluster);
  p.MFTMirrCluster = sector.u64(kNtfsMftMirrCluster);
  p.sectorsPerFileRecord = fileRecordSectors(static_cast<int8_t>(sector.u8(kNtfsFileRecordSize)), p.sectorsPerCluster);
  return p;
}

NTFS_FS_PARAMS ntfsFsParamsFromBoot(Lba lba, const NtfsBootParams& boot) {
  NTFS_FS_PARAMS p;
  p.startingLba = lba;
  p.totalSectors = boot.totalSectors;
  p.sectorsPerCluster = boot.sectorsPerCluster;
  p.mftLcn = boot.MFTCluster;
  p.mftMirrLcn = boot.MFTMirrCluster;
  p.sectorsPerFileRecord = boot.sectorsPerFileRecord;
  return p;
}

bool makeNtfsFsParams(Lba lba, ConstArray sector, NTFS_FS_PARAMS& params) {
  std::optional<NtfsBootParams> boot = decodeNtfsBoot(sector);
  params = boot ? ntfsFsParamsFromBoot(lba, *boot) : NTFS_FS_PARAMS{};
  return boot && params.isValid();
}

bool NTFS_FS_PARAMS::isValid() const {
  return totalSectors != 0 && sectorsPerCluster != 0 && sectorsPerFileRecord != 0 && (mftLcn != 0 || mftMirrLcn != 0);
}

uint64_t NTFS_FS_PARAMS::clusterCount() const {
  if (sectorsPerCluster == 0) throw InternalError("NTFS_FS_PARAMS(17)");
  return totalSectors / sectorsPerCluster;
}

std::string NTFS_FS_PARAMS::text() const {
  const ondisk::Labelled fields[] = {
      {N_("Starting LBA"), startingLba},
      {N_("Total Sectors"), totalSectors},
      {N_("Sectors Per Cluster"), sectorsPerCluster},
      {N_("MFT LCN"), mftLcn},
      {N_("MFTMirr LCN"), mftMirrLcn},
      {N_("Sectors Per File Record"), sectorsPerFileRecord},
  };
  return ondisk::labelledText(fields);
}
