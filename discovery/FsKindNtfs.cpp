// The NTFS row of the table of kinds.
#include <iterator>

#include "discovery/BootBuild.h"
#include "discovery/BootFields.h"
#include "discovery/FsCandidateBoot.h"
#include "discovery/FileSystemInfo.h"
#include "discovery/FsKinds.h"
#include "main/DebugLog.h"
#include "ondisk/LabelledText.h"
#include "scan/ScanResults.h"
#include "storage/Driver.h"

namespace {

// The one MBR system id every NTFS volume reports, whether it comes from a boot sector, a listed
// id, scan finds or candidate evidence.
constexpr uint8_t kIdNtfs = 0x07;
// The MFT records a quick scan reads: the system files, and the ones $MFTMirr mirrors.
constexpr uint32_t kMftRecordsRead = 7;
// Both counts are multiplied by sectorsPerFileRecord in quickScanPlan; with 2 sectors per record,
// the $MFT run is 14 sectors and the $MFTMirr run 8.
constexpr uint32_t kMftMirrRecordsRead = 4;

// Byte offsets within the boot sector; bootFields appends them after the common BIOS parameter
// fields.
constexpr BootField kNtfsFields[] = {
    {N_("Flags (NTFS)"), 36, 4, BootFieldForm::Hex32},
    {N_("Total Sectors (NTFS)"), 40, 8, BootFieldForm::Dec64},
    {N_("$MFT Start Cluster (NTFS)"), 48, 8, BootFieldForm::Dec64},
    {N_("$MFT Mirror Start Cluster (NTFS)"), 56, 8, BootFieldForm::Dec64},
    {N_("File Record Size (NTFS)"), 64, 4, BootFieldForm::Dec32},
    {N_("Index Buffer Size (NTFS)"), 68, 4, BootFieldForm::Dec32},
    {N_("Serial Number (NTFS)"), 72, 4, BootFieldForm::Dec32},
};

// NTFS has no variants; together with the null variantName, fsVariantName falls back to the kind's
// name.
FatType noVariant(const BootParams&) { return FatType::None; }
uint8_t systemId(const BootParams&) { return kIdNtfs; }
// Every id of the kind (hidden, in a volume set) lists as the plain one.
uint8_t canonicalSystemId(uint8_t) { return kIdNtfs; }
// The last sector, holding the backup boot sector, is not counted in the total.
__int128 statedSectors(const BootParams& boot) { return __int128{boot.ntfs.totalSectors} + 1; }

std::string bootText(const BootParams& boot) {
  const NtfsBootParams& p = boot.ntfs;
  const ondisk::Labelled fields[] = {
      {"totalSectors", p.totalSectors},
      {"sectorsPerCluster", p.sectorsPerCluster},
      {"MFTCluster", p.MFTCluster},
      {"MFTMirrCluster", p.MFTMirrCluster},
      {"sectorsPerFileRecord", p.sectorsPerFileRecord},
  };
  return ondisk::labelledText(fields);
}

std::vector<FsComponent> structures() { return {FsComponent::NtfsVolume}; }

// The variant is ignored, so every call yields the same field list.
std::vector<BootField> bootFields(FatType) {
  std::vector<BootField> fields(std::begin(kBiosParameterFields), std::end(kBiosParameterFields));
  fields.insert(fields.end(), std::begin(kNtfsFields), std::end(kNtfsFields));
  return fields;
}

// params is left untouched when the sector is no NTFS boot sector.
bool readBoot(uint64_t startLba, ConstArray sector, VolumeParams& params) {
  NTFS_FS_PARAMS ntfs;
  if (!makeNtfsFsParams(startLba, sector, ntfs)) return false;
  params = ntfs;
  return true;
}

// The boot sector, its copy, and the first records of $MFT and of $MFTMirr.
std::vector<SectorRun> quickScanPlan(const VolumeParams& params, uint64_t sourceSectors) {
  const NTFS_FS_PARAMS& ntfs = std::get<NTFS_FS_PARAMS>(params);
  DebugLog() << "Analyzer(230): " << ntfs.text() << "\n";
  std::vector<SectorRun> plan;
  plan.push_back({ntfs.startingLba, 1});
  // end is the sector just past the counted total, where the copy sits. It is read only when it
  // lies inside the Source, so a total reaching past the image skips it; for example, a start of
  // 2048 and a total of 1000 give 3048.
  uint64_t end = uint64_t{ntfs.startingLba} + ntfs.totalSectors;
  if (end < sourceSectors) plan.push_back({end, 1});
  // The cluster number times sectorsPerCluster gives the offset from the volume start; with mftLcn
  // 4, 8 sectors per cluster and a start of 2048, the run begins at 2080.
  plan.push_back({ntfs.startingLba + ntfs.mftLcn * ntfs.sectorsPerCluster, kMftRecordsRead * ntfs.sectorsPerFileRecord});
  plan.push_back({ntfs.startingLba + ntfs.mftMirrLcn * ntfs.sectorsPerCluster,
                  kMftMirrRecordsRead * ntfs.sectorsPerFileRecord});
  return plan;
}

// The copy sits in the sector after the last one the total counts.
uint64_t backupLba(uint64_t, uint64_t lastLba) { return lastLba; }

std::optional<uint64_t> backupVolumeLba(const BootParams& copy, uint64_t hitLba, uint64_t) {
  const uint64_t total = copy.ntfs.totalSectors;
  // A total larger than hitLba would put the volume before sector 0. Otherwise a copy found at
  // 3048 with a total of 1000 gives a start of 2048. The limit is not consulted.
  if (total > hitLba) return std::nullopt;
  return hitLba - total;
}

std::optional<uint8_t> scanEvidenceId(const ScanResults& r, uint64_t firstLba, uint64_t lastLba) {
  auto run = r.ntfsRecordRuns.lower_bound(firstLba);
  // lower_bound gives the first run at or after firstLba; any run up to lastLba counts, however
  // deep inside the range it lies.
  if (run == r.ntfsRecordRuns.end() || run->first > lastLba) return std::nullopt;
  return kIdNtfs;
}

bool hasOwnEvidence(const FsCandidate& c) { return c.hasNtfsVolume; }

std::optional<uint8_t> evidenceSystemId(const FsCandidate& c) {
  if (!c.hasNtfsVolume) return std::nullopt;
  return kIdNtfs;
}

// Every NTFS candidate holds here; passesThinEvidence only reaches this after its own group check,
// which NTFS volume evidence already satisfies.
bool thinEvidenceHolds(const FsCandidate&, FatType, bool) { return true; }

bool evidenceAgrees(const FsCandidate& c, const Driver& driver) {
  // Agreement means the parameters built for the candidate pass validation, which may read the
  // Source through driver.
  return volumeParamsValid(makeFsParamsForCandidate(c, driver));
}

bool readSector(const Driver& driver, Lba lba, BootSector& sector) {
  return driver.readSectors(lba, 1, sector.data());
}

// From the Source's own boot sector, else its copy, else the one the
// evidence synthesizes.
VolumeParams volumeParams(const FsCandidate& cand, FatType, const Driver& driver) {
  const BootBuildSettings settings = bootBuildSettings(driver);
  BootSector sector{};
  // The Source's own sector is read only when the candidate has a boot sector; a failed read falls
  // through to the copy.
  bool haveSector = cand.hasBoot && readSector(driver, cand.lba, sector);
  if (!haveSector && cand.hasBootBackup) haveSector = readSector(driver, cand.bootBackupLba, sector);
  if (!haveSector) {
    // The buffer may have been handed to failed reads, so it is zeroed before the evidence's
    // sector is built into it.
    sector.fill(0);
    buildNtfsBoot(bootEvidenceOf(cand), sector, settings);
  }
  NTFS_FS_PARAMS ntfs;
  makeNtfsFsParams(cand.lba, ConstArray(sector.data(), sector.size()), ntfs);
  return ntfs;
}

BootReconstruction reconstruct(const FsCandidate& evidence, FatType, const Driver& driver,
                               std::vector<LayoutChange>& changes) {
  return reconstructNtfs(evidence, driver, changes);
}

}  // namespace

extern const FsKindFacts kNtfsKindFacts;
// The null fillsSmallImage and completeFromBoot mean an NTFS volume is never taken as a whole
// copied image, and its boot sector is used as it stands.
const FsKindFacts kNtfsKindFacts = {
    .kind = FsKind::NTFS,
    .name = "NTFS",
    .variantName = nullptr,
    .bootVariant = noVariant,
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
    .fillsSmallImage = nullptr,
    .scanEvidenceId = scanEvidenceId,
    .hasOwnEvidence = hasOwnEvidence,
    .evidenceSystemId = evidenceSystemId,
    .completeFromBoot = nullptr,
    .thinEvidenceHolds = thinEvidenceHolds,
    .evidenceAgrees = evidenceAgrees,
    .volumeParams = volumeParams,
    .reconstruct = reconstruct,
};
