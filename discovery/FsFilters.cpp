// The filters that keep only candidates whose evidence hangs together.
#include "main/DebugLog.h"
#include "discovery/FsCollection.h"
#include "ondisk/mbr/PartitionTable.h"
#include "storage/Driver.h"

namespace {

// Subdirectories agreeing on one geometry this often are unlikely by chance.
constexpr uint32_t kConvincingSubDirVotes = 9;

// Part, Boot, FATs, RootDir, SubDir and BootBackup present; NTFS_volume apart.
int fatSideGroups(const FsCandidate& c) {
  return int{c.hasPart} + int{c.hasBoot} + int{c.hasFats} + int{c.hasRootDir} + int{c.hasSubDir} +
         int{c.hasBootBackup};
}

bool passesThinEvidence(const FsCandidate& c, bool isFloppy) {
  const int groups = fatSideGroups(c);
  if (!c.hasNtfsVolume && groups <= 1) return false;
  auto [kind, variant] = systemIdToKind(candidateSystemId(c));
  if (kind != FsKind::FAT) return true;
  // Without a partition entry a small FAT12 volume on a hard disk is mostly
  // an old floppy image or a stray sector.
  if (variant == FatType::FAT12 && !c.hasPart && !isFloppy) return false;
  if (!c.hasRootDir && !c.hasSubDir) return false;
  return (c.hasFats && c.fatHit && c.mirrorHit) || (c.hasSubDir && c.subDirVotes > kConvincingSubDirVotes);
}

bool passesKind(const FsCandidate& c, const Driver& driver) {
  switch (candidateKind(c)) {
    case FsKind::FAT: {
      if (!c.hasFats || c.fatHit || c.mirrorHit) return true;
      // FATs guessed without any FAT-start hit, and one other weak hint.
      const int others = int{c.hasPart} + int{c.hasBoot} + int{c.hasRootDir} + int{c.hasSubDir} +
                         int{c.hasBootBackup} + int{c.hasNtfsVolume};
      return !(others == 1 && (c.hasPart || c.hasBoot || c.hasRootDir));
    }
    case FsKind::NTFS:
      return volumeParamsValid(makeFsParamsForCandidate(c, driver));
    default:
      DebugLog() << "FSs(1475)\n";
      return false;
  }
}

template <typename Pass>
void copyPassing(FsCollection& out, const FsCollection& in, Pass pass) {
  FsCollection::Items kept;  // out may be in itself
  for (const auto& [lba, cand] : in.items())
    if (pass(cand)) kept.emplace(lba, cand);
  out.items() = std::move(kept);
}

}  // namespace

void filterThinEvidence(FsCollection& out, const FsCollection& in, const Driver& driver) {
  const bool isFloppy = driver.facts().isFloppy;
  copyPassing(out, in, [&](const FsCandidate& c) { return passesThinEvidence(c, isFloppy); });
}

void filterKind(FsCollection& out, const FsCollection& in, const Driver& driver) {
  copyPassing(out, in, [&](const FsCandidate& c) { return passesKind(c, driver); });
}
