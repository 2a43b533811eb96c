// What a candidate's evidence says about its kind and partition type, and its
// debug text.
#include "discovery/FsCandidate.h"

#include "discovery/FsKinds.h"
#include "ondisk/fat/FatEntry.h"
#include "ondisk/mbr/PartitionTable.h"

namespace {

constexpr uint8_t kIdFat12 = 0x01;
constexpr uint8_t kIdFat16 = 0x04;
constexpr uint8_t kIdFat16Lba = 0x06;
constexpr uint8_t kIdNtfs = 0x07;
constexpr uint8_t kIdFat32 = 0x0B;

bool bootIs(bool has, const BootParams& params, FsKind kind) { return has && params.kind == kind; }

uint8_t fatIdOf(FatType type) {
  switch (type) {
    case FatType::FAT12: return kIdFat12;
    case FatType::FAT16: return kIdFat16;
    case FatType::FAT32: return kIdFat32;
    default: return 0;
  }
}

// The id that the evidence other than the partition entry implies.
uint8_t evidenceSystemId(const FsCandidate& cand) {
  const BootParams* boot = cand.hasBoot ? &cand.boot : cand.hasBootBackup ? &cand.bootBackup : nullptr;
  if (const FsKindFacts* facts = boot ? fsKindFacts(boot->kind) : nullptr) return facts->systemId(*boot);
  if (cand.hasFats) return fatIdOf(cand.fatType);
  if (cand.hasNtfsVolume) return kIdNtfs;
  return 0;
}

}  // namespace

FsKind candidateKind(const FsCandidate& cand) {
  FsKind partKind = cand.hasPart ? systemIdToKind(cand.partSystemId).first : FsKind::None;
  if (partKind == FsKind::FAT || bootIs(cand.hasBoot, cand.boot, FsKind::FAT) ||
      bootIs(cand.hasBootBackup, cand.bootBackup, FsKind::FAT) || cand.hasFats || cand.hasRootDir || cand.hasSubDir)
    return FsKind::FAT;
  if (partKind == FsKind::NTFS || bootIs(cand.hasBoot, cand.boot, FsKind::NTFS) ||
      bootIs(cand.hasBootBackup, cand.bootBackup, FsKind::NTFS) || cand.hasNtfsVolume)
    return FsKind::NTFS;
  return FsKind::None;
}

uint8_t candidateSystemId(const FsCandidate& cand) {
  // 0x06 says only "FAT16 or smaller": the evidence knows better.
  uint8_t id = cand.hasPart && cand.partSystemId != kIdFat16Lba ? cand.partSystemId : evidenceSystemId(cand);
  return systemIdToKind(id).first == FsKind::NTFS ? kIdNtfs : id;
}
