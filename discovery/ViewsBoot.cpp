// The boot sector view: the fields of a FAT or NTFS boot sector, each with
// the value it replaced when an old sector is given.
#include <cstring>
#include <optional>

#include "main/Intl.h"
#include "ondisk/BootParams.h"
#include "ondisk/fat/FatEntry.h"
#include "ondisk/SectorLayout.h"
#include "discovery/Views.h"
#include "discovery/ViewsText.h"

using views::hex;
using views::padLeft;

namespace {

enum class Form : uint8_t {
  Dec8,
  Dec16,
  Dec32,
  Dec64,
  Byte,     // hex in 2 columns and "h " (media descriptor, drive number)
  Hex32,    // hex and "h"
  Jump,     // three bytes as "ebh 52h 90h"
  Text,     // quoted, unprintable bytes as "."
  Mirrors,  // low 4 bits of the FAT32 flags word
  Active,   // 1 when bit 7 of the FAT32 flags word is clear
  Signature,
};

struct Field {
  const char* label;
  uint32_t offset;
  uint32_t length;  // bytes compared for Text fields
  Form form;
};

constexpr Field kCommonFields[] = {
    {N_("Jump Code"), 0, 3, Form::Jump},
    {N_("OEM Name"), 3, 8, Form::Text},
    {N_("Sector Size"), 11, 2, Form::Dec16},
    {N_("Sectors Per Cluster"), 13, 1, Form::Dec8},
    {N_("Reserved Sectors"), 14, 2, Form::Dec16},
    {N_("Number of FATs"), 16, 1, Form::Dec8},
    {N_("Root Entries Count"), 17, 2, Form::Dec16},
    {N_("Total Sectors (16)"), 19, 2, Form::Dec16},
    {N_("Media Descriptor"), 21, 1, Form::Byte},
    {N_("Sectors Per FAT"), 22, 2, Form::Dec16},
    {N_("Sectors Per Track"), 24, 2, Form::Dec16},
    {N_("Number of Heads"), 26, 2, Form::Dec16},
    {N_("Hidden Sectors"), 28, 4, Form::Dec32},
    {N_("Total Sectors (32)"), 32, 4, Form::Dec32},
};

constexpr Field kNtfsFields[] = {
    {N_("Flags (NTFS)"), 36, 4, Form::Hex32},
    {N_("Total Sectors (NTFS)"), 40, 8, Form::Dec64},
    {N_("$MFT Start Cluster (NTFS)"), 48, 8, Form::Dec64},
    {N_("$MFT Mirror Start Cluster (NTFS)"), 56, 8, Form::Dec64},
    {N_("File Record Size (NTFS)"), 64, 4, Form::Dec32},
    {N_("Index Buffer Size (NTFS)"), 68, 4, Form::Dec32},
    {N_("Serial Number (NTFS)"), 72, 4, Form::Dec32},
};

constexpr Field kFat16Fields[] = {
    {N_("Drive Number (FAT16)"), 36, 1, Form::Byte},
    {N_("Extended Signature (FAT16)"), 38, 1, Form::Byte},
    {N_("Serial Number (FAT16)"), 39, 4, Form::Dec32},
    {N_("Volume Label (FAT16)"), 43, 11, Form::Text},
    {N_("File System (FAT16)"), 54, 8, Form::Text},
};

constexpr Field kFat32Fields[] = {
    {N_("Sectors Per FAT (FAT32)"), 36, 4, Form::Dec32},
    {N_("Mirrored FATs (FAT32)"), 40, 2, Form::Mirrors},
    {N_("Active Mirror (FAT32)"), 40, 2, Form::Active},
    {N_("FS Ver. (major) (FAT32)"), 43, 1, Form::Dec8},
    {N_("FS Ver. (minor) (FAT32)"), 42, 1, Form::Dec8},
    {N_("Root Cluster (FAT32)"), 44, 4, Form::Dec32},
    {N_("Info Sector (FAT32)"), 48, 2, Form::Dec16},
    {N_("Backup Sector (FAT32)"), 50, 2, Form::Dec16},
    {N_("Drive Number (FAT32)"), 64, 1, Form::Byte},
    {N_("Extended Signature (FAT32)"), 66, 1, Form::Byte},
    {N_("Serial Number (FAT32)"), 67, 4, Form::Dec32},
    {N_("Volume Label (FAT32)"), 71, 11, Form::Text},
    {N_("File System Type (FAT32)"), 82, 8, Form::Text},
};

constexpr Field kSignatureField = {N_("Sector Signature"), ondisk::kSignatureOffset, 2, Form::Signature};

std::string valueText(ConstArray sector, const Field& f) {
  switch (f.form) {
    case Form::Dec8: return std::to_string(sector.u8(f.offset));
    case Form::Dec16: return std::to_string(sector.u16(f.offset));
    case Form::Dec32: return std::to_string(sector.u32(f.offset));
    case Form::Dec64: return std::to_string(sector.u64(f.offset));
    case Form::Byte: return padLeft(hex(sector.u8(f.offset)), 2) + "h ";
    case Form::Hex32: return hex(sector.u32(f.offset)) + "h";
    case Form::Signature: return hex(sector.u16(f.offset)) + "h";
    case Form::Mirrors: return std::to_string(sector.u16(f.offset) & 0x0Fu);
    case Form::Active: return (sector.u16(f.offset) & 0x80u) ? "0" : "1";
    case Form::Jump: {
      std::string text;
      for (uint32_t i = 0; i < f.length; ++i) text += (i ? " " : "") + hex(sector.u8(f.offset + i), 2) + "h";
      return text;
    }
    case Form::Text: {
      std::string text = "'";
      for (uint32_t i = 0; i < f.length; ++i) {
        uint8_t c = sector.u8(f.offset + i);
        text += (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '.';
      }
      return text + "'";
    }
  }
  return std::string();
}

// Text fields are compared by their bytes, since different unprintable bytes share one form.
bool fieldDiffers(ConstArray sector, ConstArray oldSector, const Field& f) {
  if (f.form == Form::Text) return std::memcmp(sector.data() + f.offset, oldSector.data() + f.offset, f.length) != 0;
  return valueText(sector, f) != valueText(oldSector, f);
}

void fieldLine(std::ostream& out, ConstArray sector, ConstArray oldSector, const Field& f) {
  out << _(f.label) << ": " << valueText(sector, f);
  if (oldSector.size() != 0 && fieldDiffers(sector, oldSector, f))
    out << " (" << _("Changed from") << " " << valueText(oldSector, f) << ")";
  out << "\n";
}

template <size_t N>
void fieldLines(std::ostream& out, ConstArray sector, ConstArray oldSector, const Field (&fields)[N]) {
  for (const Field& f : fields) fieldLine(out, sector, oldSector, f);
}

}  // namespace

void viewBootSector(std::ostream& out, ConstArray sector, uint64_t lba, const Driver& driver, bool isBackup,
                    ConstArray oldSector) {
  std::optional<BootParams> boot;
  if (sector.size() >= kSectorSize) boot = decodeBoot(sector);
  if (oldSector.size() < kSectorSize) oldSector = ConstArray();
  FatType variant = FatType::None;
  if (boot && boot->kind == FsKind::FAT) {
    variant = fatTypeFromFatSectors(boot->fat.sectorsPerFAT);
    out << fatTypeName(variant);
  } else if (boot && boot->kind == FsKind::NTFS) {
    out << "NTFS";
  } else {
    out << _("Unknown");
  }
  out << " " << (isBackup ? _("Boot Sector Backup") : _("Boot Sector")) << " ";
  locationText(out, lba, driver);
  out << "\n";
  if (!boot) return;
  fieldLines(out, sector, oldSector, kCommonFields);
  if (boot->kind == FsKind::NTFS)
    fieldLines(out, sector, oldSector, kNtfsFields);
  else if (variant == FatType::FAT16)
    fieldLines(out, sector, oldSector, kFat16Fields);
  else if (variant == FatType::FAT32)
    fieldLines(out, sector, oldSector, kFat32Fields);
  fieldLine(out, sector, oldSector, kSignatureField);
}

void viewBootSectorAt(std::ostream& out, uint64_t lba, const Driver& driver, bool isBackup) {
  std::vector<uint8_t> sector;
  if (!readForView(out, lba, 1, driver, sector)) return;
  viewBootSector(out, ConstArray(sector.data(), kSectorSize), lba, driver, isBackup);
}

void viewBootSectorOrChange(std::ostream& out, Lba lba, const std::vector<LayoutChange>& changes,
                            const Driver& driver, bool isBackup) {
  const LayoutChange* change = findChange(lba, changes);
  if (!change) {
    viewBootSectorAt(out, lba, driver, isBackup);
    return;
  }
  viewBootSector(out, ConstArray(change->newSector.data(), static_cast<uint32_t>(change->newSector.size())), lba, driver,
                 isBackup, ConstArray(change->oldSector.data(), static_cast<uint32_t>(change->oldSector.size())));
}
