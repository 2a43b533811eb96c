/*
 * Reads the summary-information section of an OLE property-set stream. It checks the header,
 * searches the section list for the summary format identifier, then decodes each property in that
 * section's offset table into the summary. A code page that comes earlier in the table decides how
 * later 8-bit titles are converted. Bounds faults of the views throw std::out_of_range: a fault
 * inside one property skips only that property, and any other fault ends the read with what was
 * already found.
 */
#include "cbr/OleSummary.h"

#include <cstring>
#include <stdexcept>

#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint16_t kByteOrderMark = 0xFFFE;
constexpr uint32_t kSectionCountAt = 24;
constexpr uint32_t kSectionListAt = 28;
// Each entry holds a 16-byte format identifier followed by a 4-byte section offset.
constexpr uint32_t kSectionEntry = 20;  // format identifier, offset
// F29F85E0-4FF9-1068-AB91-08002B27B3D9 as stored.
constexpr uint8_t kSummaryFormat[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                        0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
constexpr uint32_t kCodePage = 1;
constexpr uint32_t kTitle = 2;
constexpr uint32_t kLastSaved = 13;
constexpr uint32_t kApplication = 18;
constexpr uint16_t kTypeI2 = 2;
constexpr uint16_t kTypeText8 = 30;
constexpr uint16_t kTypeText16 = 31;
constexpr uint16_t kTypeFileTime = 64;
constexpr uint16_t kCodePageUtf8 = 65001;
constexpr uint16_t kCodePageNone = 0xFFFF;

// An 8-bit text value: length with the terminating zero, then the bytes.
std::string text8(ConstArray value) {
  uint32_t length = le32(value, 0);
  ConstArray bytes = value.sub(4, length);
  while (length > 0 && bytes.u8(length - 1) == 0) --length;
  return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

std::string text16(ConstArray value) {
  uint32_t units = le32(value, 0);
  // This check comes before units * 2, so a huge count cannot wrap the 32-bit product; 0x80000001
  // units would otherwise ask for only 2 bytes.
  if (units > value.size() / 2) throw std::out_of_range("OleSummary");
  ConstArray bytes = value.sub(4, units * 2);
  while (units > 0 && le16(bytes, (units - 1) * 2) == 0) --units;
  return toUtf8(bytes.data(), units * 2, "UTF16");
}

std::string typeOfApplication(const std::string& name) {
  if (name.rfind("Microsoft Word", 0) == 0) return "doc";
  if (name == "Microsoft Excel") return "xls";
  if (name.rfind("Microsoft PowerPoint", 0) == 0) return "ppt";
  if (name.rfind("MSProject", 0) == 0) return "mpp";
  if (name.find("Windows Installer") != std::string::npos) return "msi";
  if (name.find("Crystal Reports") != std::string::npos) return "rpt";
  return std::string();
}

void readProperty(ConstArray section, uint32_t id, uint32_t offset, int& codePage, OleSummary& summary) {
  const ConstArray property = section.sub(offset);
  const uint16_t type = le16(property, 0);
  const ConstArray value = property.sub(4);
  if (id == kCodePage && type == kTypeI2) {
    codePage = le16(value, 0);
  } else if (id == kTitle && summary.title.empty()) {
    if (type == kTypeText8) {
      const std::string bytes = text8(value);
      // With no code page seen yet (-1), UTF-8 or the none value, the bytes are kept as they are;
      // otherwise code page 1252, say, becomes the charset "CP1252".
      const bool asIs = codePage < 0 || codePage == kCodePageUtf8 || codePage == kCodePageNone;
      summary.title = asIs ? bytes : toUtf8(bytes.data(), bytes.size(), "CP" + std::to_string(codePage));
    } else if (type == kTypeText16) {
      summary.title = text16(value);
    }
    // Whichever of this title and the application property is met first sets the type.
    if (summary.title == "Installation Database" && summary.type.empty()) summary.type = "msi";
  } else if (id == kLastSaved && type == kTypeFileTime && summary.saved < 0) {
    summary.saved = fileTime(le64(value, 0));
  } else if (id == kApplication && type == kTypeText8 && summary.type.empty()) {
    summary.type = typeOfApplication(text8(value));
  }
}
}  // namespace

void readOleSummary(ConstArray stream, OleSummary& summary) {
  try {
    if (le16(stream, 0) != kByteOrderMark || le16(stream, 2) != 0) return;
    const uint32_t sections = le32(stream, kSectionCountAt);
    for (uint32_t s = 0; s < sections; ++s) {
      const uint32_t entry = kSectionListAt + s * kSectionEntry;
      // Sections of other formats are skipped; only the first section with the summary identifier
      // is read, and then the function returns.
      if (std::memcmp(stream.sub(entry, 16).data(), kSummaryFormat, 16) != 0) continue;
      const ConstArray section = stream.sub(le32(stream, entry + 16));
      const uint32_t count = le32(section, 4);
      int codePage = -1;
      for (uint32_t p = 0; p < count; ++p) {
        // The walk stops once all three fields are known, so fields already filled before the call
        // can end it early.
        if (!summary.title.empty() && summary.saved >= 0 && !summary.type.empty()) return;
        // Property entries are 8 bytes each, after the section's size and count: entry 2 has its
        // id at 24 and its offset at 28.
        const uint32_t id = le32(section, 8 + p * 8);
        const uint32_t offset = le32(section, 12 + p * 8);
        try {
          readProperty(section, id, offset, codePage, summary);
        } catch (const std::out_of_range&) {
          // One damaged property does not hide the others.
        }
      }
      return;
    }
  } catch (const std::out_of_range&) {
  }
}

}  // namespace cbr
