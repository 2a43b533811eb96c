// The filters that keep only candidates whose evidence hangs together.
#include "main/DebugLog.h"
#include "discovery/FsCollection.h"
#include "discovery/FsKinds.h"
#include "ondisk/mbr/PartitionTable.h"
#include "storage/Driver.h"

namespace {

// Part, Boot, FATs, RootDir, SubDir and BootBackup present; NTFS_volume apart.
int fatSideGroups(const FsCandidate& c) {
  return int{c.hasPart} + int{c.hasBoot} + int{c.hasFats} + int{c.hasRootDir} + int{c.hasSubDir} +
         int{c.hasBootBackup};
}

bool passesThinEvidence(const FsCandidate& c, bool isFloppy) {
  const int groups = fatSideGroups(c);
  // Without NTFS volume evidence, a candidate backed by at most one FAT-side group is dropped
  // before its kind is asked. With NTFS evidence it goes on even at 0 groups.
  if (!c.hasNtfsVolume && groups <= 1) return false;
  auto [kind, variant] = systemIdToKind(candidateSystemId(c));
  const FsKindFacts* facts = fsKindFacts(kind);
  // A kind the table does not hold passes this filter; passesKind rejects it.
  return !facts || facts->thinEvidenceHolds(c, variant, isFloppy);
}

bool passesKind(const FsCandidate& c, const Driver& driver) {
  const FsKindFacts* facts = fsKindFacts(candidateKind(c));
  if (!facts) {
    DebugLog() << "FSs(1475)\n";
    return false;
  }
  return facts->evidenceAgrees(c, driver);
}

template <typename Pass>
void copyPassing(FsCollection& out, const FsCollection& in, Pass pass) {
  // Collecting into a separate map lets the loop read in.items() while out is the same collection;
  // writing into out directly would change the map being iterated.
  FsCollection::Items kept;  // out may be in itself
  for (const auto& [lba, cand] : in.items())
    if (pass(cand)) kept.emplace(lba, cand);
  // Replaces everything out held before.
  out.items() = std::move(kept);
}

}  // namespace

void filterThinEvidence(FsCollection& out, const FsCollection& in, const Driver& driver) {
  // Read once per filter call rather than once per candidate.
  const bool isFloppy = driver.facts().isFloppy;
  copyPassing(out, in, [&](const FsCandidate& c) { return passesThinEvidence(c, isFloppy); });
}

void filterKind(FsCollection& out, const FsCollection& in, const Driver& driver) {
  copyPassing(out, in, [&](const FsCandidate& c) { return passesKind(c, driver); });
}
