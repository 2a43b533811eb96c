// The volume parameters a candidate is read with, as its kind makes them,
// and the evidence its own boot sector completes for the boot sector builders.
#include "discovery/FsCandidateBoot.h"
#include "discovery/FsKinds.h"
#include "ondisk/mbr/PartitionTable.h"

FsCandidate bootEvidenceOf(const FsCandidate& cand) {
  FsCandidate e = cand;
  if (e.layoutSectors == 0) e.layoutSectors = cand.maxSs;
  // The volume's own boot sector has the say, else its copy.
  for (const BootParams* boot : {cand.hasBoot ? &cand.boot : nullptr, cand.hasBootBackup ? &cand.bootBackup : nullptr}) {
    const FsKindFacts* facts = boot ? fsKindFacts(boot->kind) : nullptr;
    if (facts && facts->completeFromBoot) {
      facts->completeFromBoot(e, *boot);
      break;
    }
  }
  return e;
}

VolumeParams makeFsParamsForCandidate(const FsCandidate& cand, const Driver& driver) {
  auto [kind, variant] = systemIdToKind(candidateSystemId(cand));
  const FsKindFacts* facts = fsKindFacts(kind);
  return facts ? facts->volumeParams(cand, variant, driver) : VolumeParams{};
}
