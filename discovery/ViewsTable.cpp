// The partition-table view and what every view shares: the location of a
// sector, reading for a view, and the change list lookups.
#include <cstring>
#include <limits>

#include "main/Intl.h"
#include "main/Text.h"
#include "ondisk/mbr/Geometry.h"
#include "ondisk/mbr/PartitionTable.h"
#include "ondisk/mbr/PartitionTypeNames.h"
#include "ondisk/SectorLayout.h"
#include "discovery/FsKinds.h"
#include "discovery/Views.h"
#include "discovery/ViewsText.h"
#include "storage/Driver.h"

using views::hex;
using views::padLeft;
using views::padRight;

namespace {

// Column headings for the rows entryLine writes; N_ only marks the text for translation, and it is
// translated where it is printed, through _(kTableHeader).
constexpr const char* kTableHeader = N_("-Boot-System---Start CHS----Start LBA----Finish CHS-----Sectors---Size--");

// Entry i starts i entry sizes past the start of the table, so entry 0 sits at the table offset
// itself.
uint32_t entryOffset(uint32_t i) { return ondisk::kPartitionTableOffset + ondisk::kPartitionEntrySize * i; }

// bytes: head, sector with cylinder bits 8-9 in bits 6-7, cylinder low byte.
std::string chsText(ConstArray chs, size_t cylinderWidth) {
  // Byte 2 gives the cylinder's low 8 bits, and bits 6-7 of byte 1, multiplied by 4, become bits
  // 8-9. For example, bytes 1 and 2 of 0xC5 and 0x10 give 0xC0*4 + 16 = 784 as the cylinder and
  // 0x05 = 5 as the sector.
  uint32_t cylinder = chs.u8(2) + (chs.u8(1) & 0xC0u) * 4u;
  return "(" + padLeft(std::to_string(cylinder), cylinderWidth) + ";" + padLeft(std::to_string(chs.u8(0)), 3) + ";" +
         padLeft(std::to_string(chs.u8(1) & 0x3Fu), 2) + ") ";
}

// 0x80 prints "Yes" and 0 prints " No", padded to the same width. Any other flag prints as two
// upper-case hex digits and an 'h', so 0x12 gives "12h".
std::string bootText(uint8_t flag) {
  if (flag == 0x80) return _("Yes");
  if (flag == 0) return _(" No");
  static const char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[flag >> 4], kDigits[flag & 0xF], 'h'};
}

void entryLine(std::ostream& out, ConstArray sector, uint32_t i) {
  ConstArray entry = sector.sub(entryOffset(i), ondisk::kPartitionEntrySize);
  // The count is widened to 64 bits before it is multiplied by the sector size, because a count
  // near 2^32 times the sector size would wrap in 32 bits.
  const uint32_t sectors = entry.u32(12);
  // Entry byte 0 is the boot flag, byte 4 the type, bytes 1-3 the start CHS, bytes 8-11 the start
  // LBA, bytes 5-7 the finish CHS and bytes 12-15 the sector count.
  out << i << " " << bootText(entry.u8(0)) << " " << padRight(partitionTypeName(entry.u8(4)), 6) << " "
      << chsText(entry.sub(1, 3), 4) << padLeft(std::to_string(entry.u32(8)), 10) << " " << chsText(entry.sub(5, 3), 5)
      << padLeft(std::to_string(sectors), 10) << " " << formatSize(uint64_t{sectors} * kSectorSize) << "\n";
}

void signatureLine(std::ostream& out, ConstArray sector) {
  out << _("Sector Signature") << ": " << hex(sector.u16(ondisk::kSignatureOffset), 4) << "h\n";
}

// Only the bytes from the table offset to the end of the sector are compared, so a change that
// lies wholly before the table does not trigger the "Changed from" block. Both arrays must hold at
// least a full sector.
bool tablePartDiffers(ConstArray a, ConstArray b) {
  const uint32_t start = ondisk::kPartitionTableOffset;
  return std::memcmp(a.data() + start, b.data() + start, kSectorSize - start) != 0;
}

}  // namespace

// A linear search that starts at index `from` and returns the first change with that LBA. A `from`
// at or past the end returns null. The pointer points into `changes` and is only good while that
// vector is left unchanged.
const LayoutChange* findChange(Lba lba, const std::vector<LayoutChange>& changes, size_t from) {
  for (size_t i = from; i < changes.size(); ++i)
    if (changes[i].lba == lba) return &changes[i];
  return nullptr;
}

const BootSector* changeNewSector(Lba lba, const std::vector<LayoutChange>& changes) {
  const LayoutChange* change = findChange(lba, changes);
  return change ? &change->newSector : nullptr;
}

const BootSector* changeOldSector(Lba lba, const std::vector<LayoutChange>& changes) {
  const LayoutChange* change = findChange(lba, changes);
  return change ? &change->oldSector : nullptr;
}

void locationText(std::ostream& out, uint64_t lba, const Driver& driver) {
  // When lbaToChs has no address for this LBA, the fields of a default ChsAddress are printed, and
  // the LBA itself is still shown.
  std::optional<ChsAddress> chs = lbaToChs(lba, geometryFromDriver(driver, false));
  ChsAddress at = chs.value_or(ChsAddress{});
  out << "(" << at.cylinder << ";" << at.head << ";" << at.sector << ";" << _("LBA") << "=" << lba << ")";
}

bool readForView(std::ostream& out, uint64_t lba, uint32_t count, const Driver& driver, std::vector<uint8_t>& buffer) {
  // The buffer is sized and zero-filled before the read, so a failed read leaves zeros rather than
  // stale bytes.
  buffer.assign(uint64_t{count} * kSectorSize, 0);
  // lba <= max/sectorSize - count keeps (lba + count) * sectorSize within 64 bits, so the byte
  // offset passed to the reader cannot wrap.
  const uint64_t lastByteLba = std::numeric_limits<uint64_t>::max() / kSectorSize - count;
  if (count != 0 && lba <= lastByteLba && driver.reader()->read(lba * kSectorSize, buffer.data(), buffer.size()))
    return true;
  // The message covers three cases: a count of zero, an out-of-range LBA and a failed read.
  // ngettext picks the singular or plural form from count.
  out << _("Cannot read LBA") << " " << lba << " (" << count << " " << ngettext_tvx("sector", "sectors", count)
      << ")\n";
  return false;
}

std::string fsTypeWord(FsKind kind, FatType fatType, uint8_t systemId) {
  // Kinds that have facts are named by their variant. Any other kind falls back to the name of the
  // partition's system id.
  if (fsKindFacts(kind)) return fsVariantName(kind, fatType);
  return partitionTypeName(systemId);
}

void viewPartitionTable(std::ostream& out, ConstArray sector, uint64_t lba, const Driver& driver,
                        ConstArray oldSector) {
  out << _("Partition Table") << " ";
  locationText(out, lba, driver);
  out << "\n" << _(kTableHeader) << "\n";
  // Every entry slot is printed, empty ones included, so the row numbers match the slot positions.
  for (uint32_t i = 0; i < ondisk::kPartitionEntries; ++i) entryLine(out, sector, i);
  signatureLine(out, sector);
  // An old sector shorter than a full sector skips the comparison, because memcmp would otherwise
  // read past its end.
  if (oldSector.size() < kSectorSize || !tablePartDiffers(sector, oldSector)) return;
  out << "\n" << _("Changed from") << ":\n" << _(kTableHeader) << "\n";
  for (uint32_t i = 0; i < ondisk::kPartitionEntries; ++i) entryLine(out, oldSector, i);
  signatureLine(out, oldSector);
}

void viewPartitionTableAt(std::ostream& out, uint64_t lba, const Driver& driver) {
  std::vector<uint8_t> sector;
  // A failed read has already written its "Cannot read LBA" line, so nothing more is printed.
  if (!readForView(out, lba, 1, driver, sector)) return;
  viewPartitionTable(out, ConstArray(sector.data(), kSectorSize), lba, driver);
}
