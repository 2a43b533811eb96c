#pragma once
// What the analysis and its front ends know about each kind of file system
// beyond the evidence that finds it, one row per kind (FsKindFat.cpp,
// FsKindNtfs.cpp) listed once in FsKinds.cpp: a new kind adds its row file
// and one line there. Code that names, sizes, weighs, rebuilds or shows a
// boot sector of any kind asks this table instead of switching on the kind.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "main/Array.h"
#include "ondisk/BootParams.h"
#include "ondisk/FsTypes.h"
#include "ondisk/VolumeParams.h"

class Driver;
struct BootField;
struct BootReconstruction;
struct FsCandidate;
enum class FsComponent;
struct LayoutChange;
struct ScanResults;

// A run of sectors to read: count sectors from lba.
struct SectorRun {
  uint64_t lba;
  uint64_t count;
};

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
  // The one id a partition of the kind is listed with, whichever of the
  // kind's ids its entry carries.
  uint8_t (*canonicalSystemId)(uint8_t id);
  // The sectors the volume spans by its boot sector (its backup included);
  // wide, as a damaged total may be the largest 64-bit number.
  __int128 (*statedSectors)(const BootParams& boot);
  // The boot sector's parameters as labelled lines, for the debug log.
  std::string (*bootText)(const BootParams& boot);
  // The structures a volume of the kind shows between its boot sector and
  // the copy, in the order the "View File System" lines list them.
  std::vector<FsComponent> (*structures)();
  // The boot sector's fields as the structure view lists them, in order.
  std::vector<BootField> (*bootFields)(FatType variant);

  // The parameters of the intact volume whose boot sector, read at
  // startLba, is sector; false when it is no boot sector of the kind.
  bool (*readBoot)(uint64_t startLba, ConstArray sector, VolumeParams& params);
  // What a quick scan of the intact volume reads after its first sector,
  // in order: the structures its tree starts from.
  std::vector<SectorRun> (*quickScanPlan)(const VolumeParams& params, uint64_t sourceSectors);

  // Where a volume spanning firstLba..lastLba keeps its boot sector's copy.
  uint64_t (*backupLba)(uint64_t firstLba, uint64_t lastLba);
  // The start of the volume whose copy of its boot sector is the one found at
  // hitLba; none when the kind keeps no copy there or the volume would not
  // end before limit.
  std::optional<uint64_t> (*backupVolumeLba)(const BootParams& copy, uint64_t hitLba, uint64_t limit);
  // Whether a boot sector at sector 0 of an image of that many sectors makes
  // the image one volume copied whole, as a floppy is; null for a kind never
  // found on one.
  bool (*fillsSmallImage)(const BootParams& boot, uint64_t imageSectors);

  // The system id the scan's finds of the kind's own structures between
  // firstLba and lastLba imply (a first FAT near the start, MFT records);
  // none when the scan found none there.
  std::optional<uint8_t> (*scanEvidenceId)(const ScanResults& results, uint64_t firstLba, uint64_t lastLba);
  // Whether the candidate holds evidence of the kind beyond a partition entry
  // and boot sectors (its FATs and directories, its MFT).
  bool (*hasOwnEvidence)(const FsCandidate& cand);
  // The system id that evidence implies; none when there is none of it.
  std::optional<uint8_t> (*evidenceSystemId)(const FsCandidate& cand);
  // Fills the evidence groups a boot sector of the kind states and the
  // candidate lacks; null for a kind whose boot sector is read as it stands.
  void (*completeFromBoot)(FsCandidate& evidence, const BootParams& boot);
  // Whether a candidate with this little evidence is still believed.
  bool (*thinEvidenceHolds)(const FsCandidate& cand, FatType variant, bool isFloppy);
  // Whether the candidate's evidence hangs together as a volume of the kind.
  bool (*evidenceAgrees)(const FsCandidate& cand, const Driver& driver);
  // The parameters the candidate's tree is read with; empty when they cannot be made.
  VolumeParams (*volumeParams)(const FsCandidate& cand, FatType variant, const Driver& driver);
  // Compares the boot sector (and its copy) the evidence implies with the
  // Source's and adds a change for each sector that differs.
  BootReconstruction (*reconstruct)(const FsCandidate& evidence, FatType variant, const Driver& driver,
                                    std::vector<LayoutChange>& changes);
};

// Every kind the analysis lists, in the order its evidence is weighed.
const std::vector<const FsKindFacts*>& fsKinds();
// The facts of a kind the analysis lists; null for None and the found-files tree.
const FsKindFacts* fsKindFacts(FsKind kind);
// The kind's word, empty for a kind the table does not hold.
std::string fsKindName(FsKind kind);
// The variant's word, else the kind's; empty for a kind the table does not hold.
std::string fsVariantName(FsKind kind, FatType variant);

// Whether a probe found any file system (the kind does not matter to the caller).
inline bool volumeFound(const VolumeParams& params) { return !std::holds_alternative<std::monostate>(params); }
