// What a candidate's evidence says about its kind and partition type, and its
// debug text.
#include "discovery/FsCandidate.h"

#include "discovery/FsKinds.h"
#include "ondisk/mbr/PartitionTable.h"

namespace {

// The FAT16 id some tools write for any FAT of 16 bits or fewer.
constexpr uint8_t kIdFat16Lba = 0x06;

bool bootIs(bool has, const BootParams& params, FsKind kind) { return has && params.kind == kind; }

// The id that the evidence other than the partition entry implies.
uint8_t evidenceSystemId(const FsCandidate& cand) {
  const BootParams* boot = cand.hasBoot ? &cand.boot : cand.hasBootBackup ? &cand.bootBackup : nullptr;
  if (const FsKindFacts* facts = boot ? fsKindFacts(boot->kind) : nullptr) return facts->systemId(*boot);
  for (const FsKindFacts* facts : fsKinds())
    if (std::optional<uint8_t> id = facts->evidenceSystemId(cand)) return *id;
  return 0;
}

}  // namespace

FsKind candidateKind(const FsCandidate& cand) {
  const FsKind partKind = cand.hasPart ? systemIdToKind(cand.partSystemId).first : FsKind::None;
  for (const FsKindFacts* facts : fsKinds()) {
    const FsKind kind = facts->kind;
    if (partKind == kind || bootIs(cand.hasBoot, cand.boot, kind) || bootIs(cand.hasBootBackup, cand.bootBackup, kind) ||
        facts->hasOwnEvidence(cand))
      return kind;
  }
  return FsKind::None;
}

uint8_t candidateSystemId(const FsCandidate& cand) {
  // 0x06 says only "FAT16 or smaller": the evidence knows better.
  uint8_t id = cand.hasPart && cand.partSystemId != kIdFat16Lba ? cand.partSystemId : evidenceSystemId(cand);
  const FsKindFacts* facts = fsKindFacts(systemIdToKind(id).first);
  return facts ? facts->canonicalSystemId(id) : id;
}
