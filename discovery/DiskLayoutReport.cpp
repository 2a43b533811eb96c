// The reconstruction of one file system of the layout and the report that
// shows each of its structures, rebuilt or as the Source holds it.
#include <sstream>
#include <stdexcept>
#include <string>

#include "main/DebugLog.h"
#include "main/Errors.h"
#include "main/Intl.h"
#include "discovery/DiskLayout.h"
#include "discovery/FsCandidateBoot.h"
#include "discovery/FsKinds.h"
#include "ondisk/mbr/PartitionTable.h"
#include "ondisk/SectorLayout.h"
#include "discovery/Views.h"

namespace {

constexpr size_t kRuleWidth = 72;

BootReconstruction reconstruct(const LayoutEntry& entry, FsKind kind, FatType variant, const Driver& driver,
                               std::vector<LayoutChange>& changes) {
  const FsCandidate evidence = bootEvidenceOf(entry);
  // Only the candidate's boot evidence reaches the kind's reconstruct. An unknown kind logs and
  // returns a default result without adding any change.
  if (const FsKindFacts* facts = fsKindFacts(kind)) return facts->reconstruct(evidence, variant, driver, changes);
  DebugLog() << "DL(1068): " << "unknown fstype" << "\n";
  return {};
}

// Each view of the report is followed by an empty line.
void section(std::ostream& report, const std::string& view) {
  report << view;
  // A view that already ends in a newline gets no extra one, so each section ends with exactly one
  // blank line.
  if (view.empty() || view.back() != '\n') report << "\n";
  report << "\n";
}

ConstArray bytesOf(const BootSector& sector) { return ConstArray(sector.data(), static_cast<uint32_t>(sector.size())); }

// A replaced structure is shown from its change (new against old), a kept one
// as read from the Source, one not applicable not at all.
void componentView(std::ostream& report, ComponentStatus status, Lba lba, const Driver& driver, bool isTable,
                   bool isBackup, const std::vector<LayoutChange>& changes, size_t firstChange, const char* missing) {
  std::ostringstream view;
  if (status == ComponentStatus::Replaced) {
    // The search covers only the changes from firstChange on. A Replaced status with no such
    // change at lba throws the error named by missing.
    const LayoutChange* change = findChange(lba, changes, firstChange);
    if (!change) throw InternalError(missing);
    if (isTable)
      viewPartitionTable(view, bytesOf(change->newSector), lba, driver, bytesOf(change->oldSector));
    else
      viewBootSector(view, bytesOf(change->newSector), lba, driver, isBackup, bytesOf(change->oldSector));
  } else if (status == ComponentStatus::Kept) {
    // A kept structure is read again from the Source rather than taken from any change.
    if (isTable)
      viewPartitionTableAt(view, lba, driver);
    else
      viewBootSectorAt(view, lba, driver, isBackup);
  } else {
    return;
  }
  section(report, view.str());
}

void writeReport(std::ostream& report, const LayoutEntry& entry, const std::string& word, const Driver& driver,
                 const std::vector<LayoutChange>& changes, size_t firstChange, bool usesPartitionTables) {
  report << std::string(kRuleWidth, '-') << "\n\n" << word << " " << _("File System") << ":" << "\n\n";
  // A volume no table can describe has no table to show.
  if (usesPartitionTables && entry.inTable) {
    // DLReconstructFileSystem sets ptStatus before writing the report, so any other value here is
    // an internal error.
    if (entry.ptStatus != ComponentStatus::Replaced && entry.ptStatus != ComponentStatus::Kept)
      throw InternalError("DL(1102)");
    componentView(report, entry.ptStatus, entry.ptLba, driver, true, false, changes, firstChange, "DL(1090)");
  }
  componentView(report, entry.bootStatus, entry.bootLba, driver, false, false, changes, firstChange, "DL(1108)");
  componentView(report, entry.backupStatus, entry.backupLba, driver, false, true, changes, firstChange, "DL(1123)");
  if (entry.hasFats) {
    // Shows the sector at fatLba and the one fatSects further on. For example, fatLba 32 with 100
    // sectors per FAT shows LBA 32 and LBA 132.
    for (uint64_t lba : {uint64_t{entry.fatLba}, uint64_t{entry.fatLba} + entry.fatSects}) {
      std::ostringstream view;
      viewFatSector(view, lba, driver, entry.fatType);
      section(report, view.str());
    }
  }
  if (entry.hasRootDir) {
    std::ostringstream view;
    viewDirectory(view, entry.rootLba, driver);
    section(report, view.str());
  }
  if (entry.hasNtfsVolume) {
    std::ostringstream view;
    viewNtfsVolume(view, entry);
    section(report, view.str());
  }
}

}  // namespace

void DLReconstructFileSystem(LayoutEntry& entry, const Driver& driver, std::vector<LayoutChange>& changes,
                             size_t firstChange, std::ostream& report, bool usesPartitionTables) {
  // The system id chooses kind and variant. An id of 0 is logged, but reconstruction still goes
  // ahead.
  const uint8_t systemId = candidateSystemId(entry);
  const auto [kind, variant] = systemIdToKind(systemId);
  const std::string word = fsTypeWord(kind, variant, systemId);
  DebugLog() << "DL(1049): " << "DLReconstructFileSystem LBA:" << entry.lba << "\n";
  DebugLog() << "DL(1050)" << "\n" << word << "\n";
  if (systemId == 0) DebugLog() << "DL(1053): " << "fscode == 0" << "\n";

  // The boot results are copied into the entry, where writeReport reads them.
  const BootReconstruction boot = reconstruct(entry, kind, variant, driver, changes);
  entry.bootStatus = boot.bootStatus;
  entry.bootLba = boot.bootLba;
  entry.backupStatus = boot.backupStatus;
  entry.backupLba = boot.backupLba;

  entry.ptLba = entry.pLba;
  if (usesPartitionTables && !entry.inTable)
    entry.ptStatus = ComponentStatus::NotApplicable;  // no table can describe it (full, or out of 32-bit reach)
  else
    entry.ptStatus = findChange(entry.pLba, changes, firstChange) ? ComponentStatus::Replaced : ComponentStatus::Kept;
  writeReport(report, entry, word, driver, changes, firstChange, usesPartitionTables);
}
