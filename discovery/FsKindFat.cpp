// The FAT row of the table of kinds: FAT12, FAT16 and FAT32 volumes.
#include <iterator>

#include "discovery/BootBuild.h"
#include "discovery/BootFields.h"
#include "discovery/FsCandidateBoot.h"
#include "discovery/FileSystemInfo.h"
#include "discovery/FsKinds.h"
#include "main/DebugLog.h"
#include "ondisk/LabelledText.h"
#include "ondisk/fat/FatEntry.h"
#include "scan/ScanResults.h"

namespace {

constexpr uint8_t kIdFat12 = 0x01;
constexpr uint8_t kIdFat16 = 0x04;
constexpr uint8_t kIdFat32 = 0x0B;
// A FAT32 volume keeps a copy of its boot sector six sectors after the first.
constexpr uint64_t kBackupOffset = 6;
// The first FAT follows the reserved sectors; volumes keep fewer than this.
constexpr uint64_t kMaxFatOffset = 4096;
// Subdirectories agreeing on one geometry this often are unlikely by chance.
constexpr uint32_t kConvincingSubDirVotes = 9;

constexpr BootField kFat16Fields[] = {
    {N_("Drive Number (FAT16)"), 36, 1, BootFieldForm::Byte},
    {N_("Extended Signature (FAT16)"), 38, 1, BootFieldForm::Byte},
    {N_("Serial Number (FAT16)"), 39, 4, BootFieldForm::Dec32},
    {N_("Volume Label (FAT16)"), 43, 11, BootFieldForm::Text},
    {N_("File System (FAT16)"), 54, 8, BootFieldForm::Text},
};

constexpr BootField kFat32Fields[] = {
    {N_("Sectors Per FAT (FAT32)"), 36, 4, BootFieldForm::Dec32},
    {N_("Mirrored FATs (FAT32)"), 40, 2, BootFieldForm::Mirrors},
    {N_("Active Mirror (FAT32)"), 40, 2, BootFieldForm::Active},
    {N_("FS Ver. (major) (FAT32)"), 43, 1, BootFieldForm::Dec8},
    {N_("FS Ver. (minor) (FAT32)"), 42, 1, BootFieldForm::Dec8},
    {N_("Root Cluster (FAT32)"), 44, 4, BootFieldForm::Dec32},
    {N_("Info Sector (FAT32)"), 48, 2, BootFieldForm::Dec16},
    {N_("Backup Sector (FAT32)"), 50, 2, BootFieldForm::Dec16},
    {N_("Drive Number (FAT32)"), 64, 1, BootFieldForm::Byte},
    {N_("Extended Signature (FAT32)"), 66, 1, BootFieldForm::Byte},
    {N_("Serial Number (FAT32)"), 67, 4, BootFieldForm::Dec32},
    {N_("Volume Label (FAT32)"), 71, 11, BootFieldForm::Text},
    {N_("File System Type (FAT32)"), 82, 8, BootFieldForm::Text},
};

uint8_t idOf(FatType variant) {
  switch (variant) {
    case FatType::FAT12: return kIdFat12;
    case FatType::FAT16: return kIdFat16;
    case FatType::FAT32: return kIdFat32;
    default: return 0;
  }
}

FatType variantOf(const BootParams& boot) { return fatTypeFromFatSectors(boot.fat.sectorsPerFAT); }
uint8_t systemId(const BootParams& boot) { return idOf(variantOf(boot)); }
uint8_t canonicalSystemId(uint8_t id) { return id; }
__int128 statedSectors(const BootParams& boot) { return boot.fat.totalSectors; }
std::string bootText(const BootParams& boot) { return fatBootParamsText(boot.fat); }

std::vector<FsComponent> structures() { return {FsComponent::Fats, FsComponent::FatMirror, FsComponent::RootDirectory}; }

std::vector<BootField> bootFields(FatType variant) {
  std::vector<BootField> fields(std::begin(kBiosParameterFields), std::end(kBiosParameterFields));
  if (variant == FatType::FAT16) fields.insert(fields.end(), std::begin(kFat16Fields), std::end(kFat16Fields));
  if (variant == FatType::FAT32) fields.insert(fields.end(), std::begin(kFat32Fields), std::end(kFat32Fields));
  return fields;
}

bool readBoot(uint64_t startLba, ConstArray sector, VolumeParams& params) {
  FAT_FS_PARAMS fat;
  if (!makeFatFsParams(startLba, sector, fat)) return false;
  params = fat;
  return true;
}

// Both boot sectors of a FAT32 volume, the first sector of each FAT copy and
// the root directory.
std::vector<SectorRun> quickScanPlan(const VolumeParams& params, uint64_t) {
  const FAT_FS_PARAMS& fat = std::get<FAT_FS_PARAMS>(params);
  DebugLog() << "Analyzer(214): " << fat.text() << "\n";
  std::vector<SectorRun> plan;
  if (fat.rootDirEntries == 0) plan.push_back({uint64_t{fat.startingLba} + kBackupOffset, 1});
  plan.push_back({fat.fatLba, 1});
  plan.push_back({fat.fatMirrLba, 1});
  if (fat.rootDirEntries == 0) {
    plan.push_back({fat.get_cluster_LBA(fat.rootDirCluster), fat.sectorsPerCluster});
  } else if (fat.dataClusterLba > fat.rootDirLba) {
    plan.push_back({fat.rootDirLba, fat.dataClusterLba - fat.rootDirLba});
  }
  return plan;
}

uint64_t backupLba(uint64_t firstLba, uint64_t) { return firstLba + kBackupOffset; }

// The volume must end twelve sectors short of the limit (the copy's offset
// counted on both sides), as the collection has always asked.
std::optional<uint64_t> backupVolumeLba(const BootParams& copy, uint64_t hitLba, uint64_t limit) {
  if (variantOf(copy) != FatType::FAT32 || hitLba < kBackupOffset) return std::nullopt;
  if (hitLba + uint64_t{copy.fat.totalSectors} + kBackupOffset > limit) return std::nullopt;
  return hitLba - kBackupOffset;
}

// A small card or partition copied whole is one FAT12 volume from sector 0,
// as a floppy is: its boot sector says FAT12 and its size fits the image.
bool fillsSmallImage(const BootParams& boot, uint64_t imageSectors) {
  const FatBootParams& fat = boot.fat;
  if (fat.sectorsPerCluster == 0) return false;
  if (fat.totalSectors == 0 || fat.totalSectors > imageSectors || fat.dataLbaOffset >= fat.totalSectors) return false;
  return fatTypeFromClusterCount((fat.totalSectors - fat.dataLbaOffset) / fat.sectorsPerCluster) == FatType::FAT12;
}

std::optional<uint8_t> scanEvidenceId(const ScanResults& r, uint64_t firstLba, uint64_t lastLba) {
  auto fat = r.fatStarts.lower_bound(firstLba);
  if (fat == r.fatStarts.end() || fat->first >= firstLba + kMaxFatOffset || fat->first > lastLba) return std::nullopt;
  return idOf(fat->second.type);
}

bool hasOwnEvidence(const FsCandidate& c) { return c.hasFats || c.hasRootDir || c.hasSubDir; }

std::optional<uint8_t> evidenceSystemId(const FsCandidate& c) {
  if (!c.hasFats) return std::nullopt;
  return idOf(c.fatType);
}

// Fills in what only the boot sector knows: cluster size and cluster 2, the
// FATs and the root directory.
void completeFromBoot(FsCandidate& e, const BootParams& params) {
  const FatBootParams& boot = params.fat;
  const Lba lba = e.lba;
  if (!e.hasSubDir && boot.sectorsPerCluster != 0) {
    e.hasSubDir = true;
    e.clusterSectors = boot.sectorsPerCluster;
    e.cluster2Lba = lba + boot.dataLbaOffset;
  }
  if (!e.hasFats && boot.sectorsPerFAT != 0) {
    e.hasFats = true;
    e.fatLba = lba + boot.reservedSectors;
    e.fatSects = boot.sectorsPerFAT;
  }
  if (!e.hasRootDir) {
    e.hasRootDir = true;
    e.rootLba = lba + boot.rootDirectoryLbaOffset;
  }
}

// A FAT volume needs its directories found, and its FATs confirmed by hits
// on both copies or its geometry by many subdirectories.
bool thinEvidenceHolds(const FsCandidate& c, FatType variant, bool isFloppy) {
  // Without a partition entry a small FAT12 volume on a hard disk is mostly
  // an old floppy image or a stray sector.
  if (variant == FatType::FAT12 && !c.hasPart && !isFloppy) return false;
  if (!c.hasRootDir && !c.hasSubDir) return false;
  return (c.hasFats && c.fatHit && c.mirrorHit) || (c.hasSubDir && c.subDirVotes > kConvincingSubDirVotes);
}

bool evidenceAgrees(const FsCandidate& c, const Driver&) {
  if (!c.hasFats || c.fatHit || c.mirrorHit) return true;
  // FATs guessed without any FAT-start hit, and one other weak hint.
  const int others = int{c.hasPart} + int{c.hasBoot} + int{c.hasRootDir} + int{c.hasSubDir} + int{c.hasBootBackup} +
                     int{c.hasNtfsVolume};
  return !(others == 1 && (c.hasPart || c.hasBoot || c.hasRootDir));
}

// Always from the boot sector the evidence synthesizes, so the tree reads
// with what the rebuilt boot sector will say.
VolumeParams volumeParams(const FsCandidate& cand, FatType variant, const Driver& driver) {
  if (variant != FatType::FAT12 && variant != FatType::FAT16 && variant != FatType::FAT32) return {};
  const BootBuildSettings settings = bootBuildSettings(driver);
  BootSector sector{};
  const FsCandidate evidence = bootEvidenceOf(cand);
  if (variant == FatType::FAT32)
    buildFat32Boot(evidence, sector, settings);
  else
    buildFat1216Boot(evidence, sector, settings, variant == FatType::FAT12);
  FAT_FS_PARAMS fat;
  makeFatFsParams(cand.lba, ConstArray(sector.data(), sector.size()), fat);
  return fat;
}

BootReconstruction reconstruct(const FsCandidate& evidence, FatType variant, const Driver& driver,
                               std::vector<LayoutChange>& changes) {
  if (variant == FatType::FAT12 || variant == FatType::FAT16)
    return reconstructFat1216(evidence, driver, changes, variant == FatType::FAT12);
  if (variant == FatType::FAT32) return reconstructFat32(evidence, driver, changes);
  DebugLog() << "DL(1063): " << "unknown fattype" << "\n";
  return {};
}

}  // namespace

extern const FsKindFacts kFatKindFacts;
const FsKindFacts kFatKindFacts = {
    .kind = FsKind::FAT,
    .name = "FAT",
    .variantName = fatTypeName,
    .bootVariant = variantOf,
    .systemId = systemId,
    .canonicalSystemId = canonicalSystemId,
    .statedSectors = statedSectors,
    .bootText = bootText,
    .structures = structures,
    .bootFields = bootFields,
    .readBoot = readBoot,
    .quickScanPlan = quickScanPlan,
    .backupLba = backupLba,
    .backupVolumeLba = backupVolumeLba,
    .fillsSmallImage = fillsSmallImage,
    .scanEvidenceId = scanEvidenceId,
    .hasOwnEvidence = hasOwnEvidence,
    .evidenceSystemId = evidenceSystemId,
    .completeFromBoot = completeFromBoot,
    .thinEvidenceHolds = thinEvidenceHolds,
    .evidenceAgrees = evidenceAgrees,
    .volumeParams = volumeParams,
    .reconstruct = reconstruct,
};
