// The FAT-side views: the first sector of a FAT copy, a directory listing,
// and the summary of an NTFS volume found through its records.
#include <vector>

#include "ondisk/fat/DirEntryName.h"
#include "main/Intl.h"
#include "main/SourceCharset.h"
#include "ondisk/fat/DirSector.h"
#include "ondisk/fat/FatEntry.h"
#include "scan/ScScanner.h"
#include "ondisk/SectorLayout.h"
#include "discovery/Views.h"
#include "discovery/ViewsText.h"

using views::padRight;
using views::zeroFilled;

namespace {

// Column header whose widths match the lines written by shortEntryLine and longNameLine.
constexpr const char* kDirHeader = N_("--Name----Ext---Type-----Date-------Time------Size-------Cluster-----Attr-");
// A listing ends after the sector in which this many entries were written.
constexpr uint32_t kMaxListedEntries = 250;
// The number of UTF-16 units one long-name entry holds.
constexpr uint32_t kLongNameUnits = 13;

// How one FAT sector is laid out on screen: entries in a sector, column width per value, and
// values per line.
struct FatSectorForm {
  uint32_t entries;
  size_t width;
  uint32_t perLine;
};

FatSectorForm fatSectorForm(FatType type) {
  // FAT32 values are wider, so they get 10 columns, 7 to a line. FAT12 and FAT16 get 6 columns, 12
  // to a line.
  if (type == FatType::FAT32) return {ondisk::kFat32EntriesPerSector, 10, 7};
  if (type == FatType::FAT12) return {ondisk::kFat12EntriesPerSector, 6, 12};
  return {ondisk::kFat16EntriesPerSector, 6, 12};
}

std::string attributeLetters(uint8_t attr) {
  static const char kLetters[] = "RHSVDA";
  std::string text;
  // Bit i set prints kLetters[i], clear prints '-': attr 0x21 gives "R----A".
  for (int bit = 0; bit < 6; ++bit) text += (attr & (1u << bit)) ? kLetters[bit] : '-';
  return text;
}

std::string longNameText(ConstArray entry) {
  // The byte offsets of the 13 name units, spread over three runs inside the 32-byte entry.
  // Reading stops at the first zero unit.
  static const uint32_t kOffsets[kLongNameUnits] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  std::vector<uint16_t> units;
  for (uint32_t offset : kOffsets) {
    uint16_t unit = entry.u16(offset);
    if (unit == 0) break;
    units.push_back(unit);
  }
  return fatUtf16ToUtf8(units);
}

void longNameLine(std::ostream& out, ConstArray entry, char marker) {
  std::string name = longNameText(entry);
  const uint8_t order = entry.u8(0);
  // Names of up to 12 bytes are padded to 13, so the type column lines up with short entries.
  if (name.size() <= 12) name = padRight(name, 13);
  // Order's low six bits are the sequence number and its top two bits are shown as Last: 0x42
  // gives Order 2, Last 1.
  out << name << "  " << marker << "LFN " << "   " << _("Order") << ":" << padRight(std::to_string(order & 0x3Fu), 2)
      << "    " << _("Last") << ":" << (order >> 6) << std::string(15, ' ')
      << padRight(std::to_string(entry.u16(ondisk::kDirClusterLow)), 10) << "  " << attributeLetters(entry.u8(ondisk::kDirAttr));
}

void shortEntryLine(std::ostream& out, ConstArray entry, char marker) {
  const uint8_t attr = entry.u8(ondisk::kDirAttr);
  const uint16_t date = entry.u16(ondisk::kDirDate);
  const uint16_t time = entry.u16(ondisk::kDirTime);
  // Date bits 0-4 hold the day, 5-8 the month and 9-15 the years since 1980; 0x5A21 prints as
  // 01:01:2025 (month, day, year). Time keeps the hours in bits 11-15, the minutes in 5-10 and the
  // seconds halved in 0-4.
  out << padRight(fatShortName(entry, false), 15) << marker << ((attr & ondisk::kAttrDirectory) ? _("Dir ") : _("File"))
      << "  " << zeroFilled((date >> 5) & 0x0Fu, 2) << ":" << zeroFilled(date & 0x1Fu, 2) << ":"
      << zeroFilled(1980u + (date >> 9), 4) << "  " << zeroFilled(time >> 11, 2) << ":"
      << zeroFilled((time >> 5) & 0x3Fu, 2) << ":" << zeroFilled((time & 0x1Fu) * 2, 2) << "  "
      << padRight(std::to_string(entry.u32(ondisk::kDirSize)), 10) << "  "
      << padRight(std::to_string(ondisk::dirEntryFirstCluster(entry)), 10) << "  " << attributeLetters(attr);
}

// Writes the entries of one sector; false once an entry ends the directory.
bool listSector(std::ostream& out, ConstArray sector, uint32_t& written) {
  for (uint32_t i = 0; i < ondisk::kDirEntriesPerSector; ++i) {
    ConstArray entry = sector.sub(i * ondisk::kDirEntrySize, ondisk::kDirEntrySize);
    const uint8_t first = entry.u8(0);
    // A free entry ends both this sector and, through the false return, the whole listing.
    if (first == ondisk::kDirEntryFree) return false;
    // Deleted entries are still listed, marked with '-' before their type.
    const char marker = first == ondisk::kDirEntryDeleted ? '-' : ' ';
    // An entry whose attribute byte equals the long-name value is shown as a piece of a long name
    // rather than a short entry.
    if (entry.u8(ondisk::kDirAttr) == ondisk::kAttrLongName)
      longNameLine(out, entry, marker);
    else
      shortEntryLine(out, entry, marker);
    out << "\n";
    // The count is checked by viewDirectory only between sectors, so a listing can pass 250 by up
    // to one sector's entries.
    ++written;
  }
  return true;
}

}  // namespace

void viewFatSector(std::ostream& out, uint64_t lba, const Driver& driver, FatType fatType) {
  std::vector<uint8_t> buffer;
  if (!readForView(out, lba, 1, driver, buffer)) return;
  ConstArray sector(buffer.data(), kSectorSize);
  if (fatType == FatType::None) {
    // Detection returns None when the sector does not look like the start of a FAT, and the view
    // then says "Not FAT".
    fatType = isFatStartSector(sector);
    if (fatType == FatType::None) {
      out << _("Not FAT") << "\n";
      return;
    }
  }
  out << fatTypeName(fatType);
  // A sector that could be either FAT16 or FAT32 is named as such, then shown with FAT16's layout.
  if (fatType == FatType::FAT16_32) {
    out << _("(will be shown as FAT16)");
    fatType = FatType::FAT16;
  }
  // Any other type stops after its name, with no location and no values.
  if (fatType != FatType::FAT12 && fatType != FatType::FAT16 && fatType != FatType::FAT32) return;
  out << " ";
  locationText(out, lba, driver);
  out << "\n";
  const FatSectorForm form = fatSectorForm(fatType);
  for (uint32_t i = 0; i < form.entries; ++i) {
    uint32_t value = readFatEntry(fatType, i, sector, 0);
    out << padRight(clusterKindText(classifyFatEntry(fatType, value), value), form.width);
    // A line break follows each full line of perLine values. A last line left short gets no break.
    if ((i + 1) % form.perLine == 0) out << "\n";
  }
}

void viewDirectory(std::ostream& out, uint64_t lba, const Driver& driver) {
  // The Source character set the FAT tree decodes names with, so the view accepts what the tree does.
  const uint32_t codePage = codePageOfCharset(sourceCharset());
  std::vector<uint8_t> buffer;
  uint32_t written = 0;
  // Sectors are read one after another from lba. The listing stops at an unreadable sector
  // (readForView writes the reason), at a sector checkDirSector rejects, where the next directory
  // begins, at a free entry, or once kMaxListedEntries are written.
  for (uint64_t at = lba; written < kMaxListedEntries; ++at) {
    if (!readForView(out, at, 1, driver, buffer)) return;
    ConstArray sector(buffer.data(), kSectorSize);
    std::optional<DirSectorInfo> info = checkDirSector(sector, 0, codePage);
    if (!info) return;
    if (at == lba) {
      // A first sector that checkDirSector does not flag as isFirst is headed "Root Directory".
      out << (info->isFirst ? _("Directory") : _("Root Directory")) << " ";
      locationText(out, lba, driver);
      out << "\n" << _(kDirHeader) << "\n";
    } else if (info->isFirst) {
      return;  // the next directory begins here
    }
    if (!listSector(out, sector, written)) return;
  }
}

void viewNtfsVolume(std::ostream& out, const FsCandidate& candidate) {
  // The last line ends without a line feed, as the header promises; the caller supplies one.
  out << _("NTFS Volume") << "\n"
      << _("$MFT LBA") << ": " << candidate.mftLba << "\n"
      << _("$MFT Mirror LBA") << ": " << candidate.mftMirrLba << "\n"
      << _("Sectors Per Cluster") << ": " << candidate.ntfsClusterSectors << "\n"
      << _("Sectors Per File Record") << ": " << candidate.ntfsRecordSectors << "\n"
      << _("$Bitmap File Size") << ": " << candidate.bitmapSize;
}
