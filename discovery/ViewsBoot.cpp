// The boot sector view: the fields a boot sector's kind lists, each with the
// value it replaced when an old sector is given.
#include <cstring>
#include <optional>

#include "main/Intl.h"
#include "ondisk/BootParams.h"
#include "ondisk/fat/FatEntry.h"
#include "ondisk/SectorLayout.h"
#include "discovery/BootFields.h"
#include "discovery/FsKinds.h"
#include "discovery/Views.h"
#include "discovery/ViewsText.h"

using views::hex;
using views::padLeft;

namespace {

using Form = BootFieldForm;
using Field = BootField;

// A boot sector of no kind the table holds still shows the fields all kinds share.
std::vector<Field> commonFields() { return {std::begin(kBiosParameterFields), std::end(kBiosParameterFields)}; }

// Appended after every field list, including the common one, so each view ends with the signature
// as a 16-bit hex value.
constexpr Field kSignatureField = {N_("Sector Signature"), ondisk::kSignatureOffset, 2, Form::Signature};

// Renders one field by its form. Mirrors keeps the low four bits. Active shows "0" when bit 7 is
// set and "1" when it is clear, so 0x0081 reads as Mirrors "1" and Active "0". Byte pads to two
// hex digits followed by a space. Text shows bytes outside 0x20 to 0x7E as '.'.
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
  // Reached only by a form value outside the listed cases, giving an empty value.
  return std::string();
}

// Text fields are compared by their bytes, since different unprintable bytes share one form.
bool fieldDiffers(ConstArray sector, ConstArray oldSector, const Field& f) {
  // Bytes 0x00 and 0x01 both render as '.', so comparing the rendered text would hide such a
  // change.
  if (f.form == Form::Text) return std::memcmp(sector.data() + f.offset, oldSector.data() + f.offset, f.length) != 0;
  return valueText(sector, f) != valueText(oldSector, f);
}

void fieldLine(std::ostream& out, ConstArray sector, ConstArray oldSector, const Field& f) {
  out << _(f.label) << ": " << valueText(sector, f);
  // An empty oldSector means no comparison is made, so no "Changed from" note appears.
  if (oldSector.size() != 0 && fieldDiffers(sector, oldSector, f))
    out << " (" << _("Changed from") << " " << valueText(oldSector, f) << ")";
  out << "\n";
}

}  // namespace

void viewBootSector(std::ostream& out, ConstArray sector, uint64_t lba, const Driver& driver, bool isBackup,
                    ConstArray oldSector) {
  std::optional<BootParams> boot;
  // A sector shorter than 512 bytes is never decoded: the view then prints only the "Unknown"
  // heading.
  if (sector.size() >= kSectorSize) boot = decodeBoot(sector);
  // An old sector that is too short is dropped, so fieldDiffers never reads past its end.
  if (oldSector.size() < kSectorSize) oldSector = ConstArray();
  const FsKindFacts* facts = boot ? fsKindFacts(boot->kind) : nullptr;
  // The variant comes from the kind's own facts, and is None for a kind with no entry in the
  // table.
  const FatType variant = facts ? facts->bootVariant(*boot) : FatType::None;
  if (facts)
    out << fsVariantName(boot->kind, variant);
  else
    out << _("Unknown");
  out << " " << (isBackup ? _("Boot Sector Backup") : _("Boot Sector")) << " ";
  locationText(out, lba, driver);
  out << "\n";
  // A sector that does not decode as a boot sector gets the heading line alone, with no fields.
  if (!boot) return;
  // A sector that decodes but whose kind has no facts still lists the BIOS parameter fields.
  const std::vector<Field> fields = facts ? facts->bootFields(variant) : commonFields();
  for (const Field& f : fields) fieldLine(out, sector, oldSector, f);
  fieldLine(out, sector, oldSector, kSignatureField);
}

void viewBootSectorAt(std::ostream& out, uint64_t lba, const Driver& driver, bool isBackup) {
  std::vector<uint8_t> sector;
  if (!readForView(out, lba, 1, driver, sector)) return;
  viewBootSector(out, ConstArray(sector.data(), kSectorSize), lba, driver, isBackup);
}

void viewBootSectorOrChange(std::ostream& out, Lba lba, const std::vector<LayoutChange>& changes,
                            const Driver& driver, bool isBackup) {
  // Only the first change recorded for lba is shown.
  const LayoutChange* change = findChange(lba, changes);
  if (!change) {
    viewBootSectorAt(out, lba, driver, isBackup);
    return;
  }
  // The rebuilt sector is viewed against the Source's sector it replaces, so each differing field
  // carries its old value.
  viewBootSector(out, ConstArray(change->newSector.data(), static_cast<uint32_t>(change->newSector.size())), lba, driver,
                 isBackup, ConstArray(change->oldSector.data(), static_cast<uint32_t>(change->oldSector.size())));
}
