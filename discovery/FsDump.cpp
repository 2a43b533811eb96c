// The debug text of candidates: one line per evidence group, "+" when present.
#include <iomanip>
#include <sstream>

#include "discovery/FsCandidate.h"
#include "discovery/FsCollection.h"
#include "discovery/FsKinds.h"

namespace {

// The kind's boot text is split into lines and each is indented by two spaces. A kind with no
// facts writes nothing.
void writeIndented(std::ostream& out, const BootParams& params) {
  const FsKindFacts* facts = fsKindFacts(params.kind);
  std::istringstream lines(facts ? facts->bootText(params) : std::string());
  for (std::string line; std::getline(lines, line);) out << "  " << line << "\n";
}

const char* flag(bool set) { return set ? "+" : "-"; }

void dumpPart(std::ostream& out, const FsCandidate& c) {
  if (!c.hasPart) {
    out << "Part-\n";
    return;
  }
  // The id is shown as two uppercase hex digits, such as "0x07". The base and fill are then reset,
  // because both persist on the stream while setw does not.
  out << "Part+ " << "0x" << std::hex << std::uppercase << std::setw(2) << std::setfill('0')
      << unsigned{c.partSystemId} << std::dec << std::setfill(' ') << " Sects:" << c.partSectors
      << " PTableLBA:" << c.pTableLba << " PTableEntry:" << c.pTableEntry << "\n";
}

void dumpBoots(std::ostream& out, const FsCandidate& c) {
  if (c.hasBoot) {
    out << "Boot+\n";
    writeIndented(out, c.boot);
  } else {
    out << "Boot-\n";
  }
  if (c.hasBootBackup) {
    out << "BootBackup+ LBA: " << c.bootBackupLba << "\n";
    writeIndented(out, c.bootBackup);
  } else {
    out << "BootBackup-\n";
  }
}

void dumpDirectoriesAndFats(std::ostream& out, const FsCandidate& c) {
  // The parentheses hold the two hit flags: "(+-)" means a hit only where the first copy starts.
  if (c.hasFats)
    out << "FATs+ " << fatTypeName(c.fatType) << " FAT Sects:" << c.fatSects << " FATLBA:" << c.fatLba << "("
        << flag(c.fatHit) << flag(c.mirrorHit) << ")\n";
  else
    out << "FATs-\n";
  if (c.hasRootDir)
    out << "RootDir+ " << "Root LBA:" << c.rootLba << " Last Cl:" << c.rootLastCluster << "\n";
  else
    out << "RootDir-\n";
  if (c.hasSubDir)
    out << "SubDir+ " << "Cl.Sect:" << c.clusterSectors << " Cl2.LBA:" << c.cluster2Lba << " Last Cl:" << c.lastCluster
        << " max_this_cl:" << c.maxThisCluster << " Num:" << c.subDirVotes << "\n";
  else
    out << "SubDir-\n";
}

void dumpNtfsVolume(std::ostream& out, const FsCandidate& c) {
  if (!c.hasNtfsVolume) {
    out << "NTFS_volume-\n";
    return;
  }
  out << "NTFS_volume+ " << "MFTLBA:" << c.mftLba << " MFTMirrLBA:" << c.mftMirrLba << " S/C=" << c.ntfsClusterSectors
      << " S/FR=" << c.ntfsRecordSectors << " BitmapSize=" << c.bitmapSize << "\n";
}

}  // namespace

void dumpCandidate(std::ostream& out, const FsCandidate& cand, size_t index) {
  // The index is the position in the collection's start order, not a stable identifier.
  out << (cand.selected ? "(selected) " : "(not selected) ") << "Index:" << index << " LBA: " << cand.lba << "\n";
  dumpPart(out, cand);
  dumpBoots(out, cand);
  dumpDirectoriesAndFats(out, cand);
  dumpNtfsVolume(out, cand);
  out << "MinSs:" << cand.minSs << " MaxSs:" << cand.maxSs << "\n";
}

// No blank line is written before the first candidate, so candidates are separated rather than
// terminated by blank lines.
void dumpCollection(std::ostream& out, const FsCollection& collection, const Driver& /*driver*/) {
  size_t index = 0;
  for (const FsCandidate& cand : collection.candidates()) {
    if (index) out << "\n";
    dumpCandidate(out, cand, index);
    ++index;
  }
}
