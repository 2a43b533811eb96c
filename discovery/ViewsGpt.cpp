// The GUID partition table view: both copies and what is wrong with each, the
// protective MBR, and the entries, as the reconstruction leaves the disk and,
// where it changed the table, as the Source holds it.
#include <algorithm>
#include <cstring>

#include "discovery/GptTable.h"
#include "discovery/Views.h"
#include "discovery/ViewsText.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "ondisk/SectorLayout.h"
#include "ondisk/mbr/PartitionTable.h"
#include "storage/Driver.h"

using views::padLeft;
using views::padRight;

namespace {

// Column header for the entry lines that entryLines writes.
constexpr const char* kEntriesHeader =
    N_("--#-Type GUID-----------------------------First LBA-----Last LBA------Size----Name---");

// Reads the Source with the changes laid over the sectors they rebuild.
GptSectorReader changedReader(const Driver& driver, const std::vector<LayoutChange>& changes) {
  // The lambda holds driver and changes by reference, so the reader must not outlive them; viewGpt
  // keeps both alive for the whole call. Each change inside the range replaces its 512-byte slice:
  // reading 33 sectors at LBA 1 with a change at LBA 2 overwrites bytes 512 to 1023. A later
  // change for the same LBA overwrites an earlier one.
  return [&driver, &changes](Lba lba, uint64_t count, uint8_t* buffer) {
    // A Source read that fails fails the whole read, even when changes cover every sector asked
    // for.
    if (!driver.readSectors(lba, count, buffer)) return false;
    for (const LayoutChange& change : changes)
      if (change.lba >= lba && change.lba - lba < count)
        std::memcpy(buffer + (change.lba - lba) * kSectorSize, change.newSector.data(), kSectorSize);
    return true;
  };
}

// Reads the Source untouched, for the "Changed from" part of the view.
GptSectorReader sourceReader(const Driver& driver) {
  return [&driver](Lba lba, uint64_t count, uint8_t* buffer) { return driver.readSectors(lba, count, buffer); };
}

// A header that is Sound but whose entry array fails its CRC is still reported as damaged.
std::string headerSentence(const GptCopyState& copy) {
  switch (copy.status) {
    case GptHeaderStatus::Sound:
      return copy.entriesSound ? _("Sound.") : _("Damaged: the CRC of its entry array does not match.");
    case GptHeaderStatus::NoSignature: return _("Missing: the sector holds no GPT header.");
    case GptHeaderStatus::BadHeaderSize: return _("Damaged: its header size is out of range.");
    case GptHeaderStatus::BadHeaderCrc: return _("Damaged: its header CRC does not match.");
    case GptHeaderStatus::BadEntrySize: return _("Damaged: its entry size is not 128 bytes times a power of two.");
    case GptHeaderStatus::TooManyEntries: return _("Damaged: its entry array is larger than 1 MiB.");
    case GptHeaderStatus::BadUsableRange: return _("Damaged: its first usable sector lies after its last.");
    case GptHeaderStatus::BadEntriesPlace:
      // BadEntriesPlace is also what readCopy gives a sound header that names another LBA; that
      // case is told apart from a misplaced entry array by comparing myLba with the LBA the header
      // was read from.
      if (copy.header.myLba != copy.headerLba)
        return formatText(_("Damaged: it says it lies at LBA %1."), std::to_string(copy.header.myLba));
      return _("Damaged: its entry array lies over the header or the usable sectors.");
  }
  return "";
}

void copyLine(std::ostream& out, const char* label, const GptCopyState& copy) {
  out << _(label) << " (" << _("LBA") << " " << copy.headerLba << "): " << headerSentence(copy) << "\n";
}

void protectiveLine(std::ostream& out, const GptSectorReader& read) {
  std::vector<uint8_t> sector(kSectorSize);
  out << _("Protective MBR") << " (" << _("LBA") << " 0): ";
  if (!read(0, 1, sector.data())) {
    out << _("Unreadable.") << "\n";
    return;
  }
  const ConstArray mbr(sector.data(), kSectorSize);
  // The checks go from most to least specific: a GPT entry (alone or beside MBR entries), then a
  // signature with no GPT entry, then no MBR at all.
  if (isProtectiveMbr(mbr))
    out << (isPartitionTable(mbr) ? _("Present, with MBR entries beside the GPT one.") : _("Present.")) << "\n";
  else if (ondisk::hasSectorSignature(mbr))
    out << _("Damaged: the MBR holds no GPT entry.") << "\n";
  else
    out << _("Missing: the sector holds no MBR.") << "\n";
}

void problemLines(std::ostream& out, const GptEntry& e) {
  const std::string index = std::to_string(e.index);
  // Each problem bit gives its own line, so one entry can produce several lines.
  if (e.problems & kGptEntryReversed) out << formatText(_("Entry %1 ends before it starts."), index) << "\n";
  if (e.problems & kGptEntryOutsideUsable)
    out << formatText(_("Entry %1 reaches outside the usable sectors."), index) << "\n";
  if (e.problems & kGptEntryPastDisk) out << formatText(_("Entry %1 reaches past the end of the disk."), index) << "\n";
  if (e.problems & kGptEntryOverlaps)
    out << formatText(_("Entry %1 overlaps entry %2."), index, std::to_string(e.overlapsWith)) << "\n";
}

void entryLines(std::ostream& out, const GptTable& table) {
  const GptHeader& h = table.header;
  out << _("Disk GUID") << ": " << h.diskGuid.text() << "\n";
  // Revision's high 16 bits are the major number and its low 16 the minor: 0x00010000 prints
  // "1.0".
  out << _("Revision") << ": " << (h.revision >> 16) << "." << (h.revision & 0xFFFF) << "  " << _("Header size")
      << ": " << h.headerSize << "  " << _("Header CRC") << ": " << views::hex(h.headerCrc, 8) << "h  "
      << _("Entry array CRC") << ": " << views::hex(h.entriesCrc, 8) << "h\n";
  out << _("Usable sectors") << ": " << h.firstUsableLba << " - " << h.lastUsableLba << "\n";
  // The header's entry count is shown beside the number of entries that decoding kept as in use.
  out << formatText(_("Entries: %1 of %2 bytes at LBA %3, %4 in use"), std::to_string(h.entryCount),
                    std::to_string(h.entrySize), std::to_string(h.entriesLba), std::to_string(table.entries.size()))
      << "\n";
  out << _(kEntriesHeader) << "\n";
  for (const GptEntry& e : table.entries) {
    // The size is the entry's sector count times 512, formatted by formatSize.
    out << padLeft(std::to_string(e.index), 3) << " " << e.type.text() << " " << padLeft(std::to_string(e.firstLba), 12)
        << " " << padLeft(std::to_string(e.lastLba), 12) << " " << padLeft(formatSize(e.sectors() * kSectorSize), 9)
        << "    " << e.name << "\n";
  }
  for (const GptEntry& e : table.entries) problemLines(out, e);
}

// The copies and the protective MBR; the entries too when withEntries.
void tableLines(std::ostream& out, const GptTable& table, const GptSectorReader& read, bool withEntries) {
  // The labels are only marked with N_ here; copyLine translates them.
  copyLine(out, N_("Primary copy"), table.primary);
  copyLine(out, N_("Backup copy"), table.backup);
  protectiveLine(out, read);
  // Without a sound copy the entries are left out, but both copies and the protective MBR are
  // still described.
  if (!table.found) {
    out << _("Neither copy of the GPT is sound.") << "\n";
    return;
  }
  if (table.fromBackup) out << _("The table is read from the backup copy.") << "\n";
  if (withEntries) entryLines(out, table);
}

// Whether the changes rebuild a sector of the table (as they leave it) or of
// its protective MBR: the sectors outside its usable range.
bool gptChanged(const GptTable& table, const std::vector<LayoutChange>& changes) {
  // With usable sectors 34 through n-34, a change at LBA 40 (a rebuilt boot sector) does not
  // count, while one at LBA 0, 1 or n-1 does.
  if (!table.found) return false;
  return std::any_of(changes.begin(), changes.end(), [&](const LayoutChange& c) {
    return c.lba < table.header.firstUsableLba || c.lba > table.header.lastUsableLba;
  });
}

}  // namespace

void viewGpt(std::ostream& out, const Driver& driver, const std::vector<LayoutChange>& changes) {
  // The table is read with the changes laid over the Source, so the first part shows the disk as
  // the reconstruction leaves it.
  const GptSectorReader now = changedReader(driver, changes);
  const GptTable table = readGptTable(now, driver.sectorCount());
  out << _("GUID Partition Table") << " ";
  // The location is the sound copy's own header LBA, so 1 for the primary or the backup's LBA, and
  // 1 when neither copy is sound.
  locationText(out, table.found ? table.header.myLba : 1, driver);
  out << "\n";
  tableLines(out, table, now, true);
  // The "Changed from" part appears only when the changes touch the table or sector 0. It rereads
  // the bare Source and lists the copies and protective MBR without entries.
  if (!gptChanged(table, changes)) return;
  const GptSectorReader before = sourceReader(driver);
  out << "\n" << _("Changed from") << ":\n";
  tableLines(out, readGptTable(before, driver.sectorCount()), before, false);
}
