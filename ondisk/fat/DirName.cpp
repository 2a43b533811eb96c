#include "ondisk/fat/DirName.h"

#include <array>

#include "ondisk/fat/DirSector.h"

namespace {

constexpr uint8_t kSpace = 0x20;

// Cells of code page 932 that hold a character: rows (lead bytes) from
// leadFirst to leadLast, trail bytes from trailFirst to trailLast. Trail 0x7F
// is never part of a cell.
struct CellRange {
  uint8_t leadFirst, leadLast, trailFirst, trailLast;
};
constexpr CellRange kAssignedCells[] = {
    {0x81, 0x81, 0x40, 0xAC}, {0x81, 0x81, 0xB8, 0xBF}, {0x81, 0x81, 0xC8, 0xCE}, {0x81, 0x81, 0xDA, 0xE8},
    {0x81, 0x81, 0xF0, 0xF7}, {0x81, 0x81, 0xFC, 0xFC}, {0x82, 0x82, 0x4F, 0x58}, {0x82, 0x82, 0x60, 0x79},
    {0x82, 0x82, 0x81, 0x9A}, {0x82, 0x82, 0x9F, 0xF1}, {0x83, 0x83, 0x40, 0x96}, {0x83, 0x83, 0x9F, 0xB6},
    {0x83, 0x83, 0xBF, 0xD6}, {0x84, 0x84, 0x40, 0x60}, {0x84, 0x84, 0x70, 0x91}, {0x84, 0x84, 0x9F, 0xBE},
    {0x87, 0x87, 0x40, 0x5D}, {0x87, 0x87, 0x5F, 0x75}, {0x87, 0x87, 0x7E, 0x9C}, {0x88, 0x88, 0x9F, 0xFC},
    {0x89, 0x97, 0x40, 0xFC}, {0x98, 0x98, 0x40, 0x72}, {0x98, 0x98, 0x9F, 0xFC}, {0x99, 0x9F, 0x40, 0xFC},
    {0xE0, 0xE9, 0x40, 0xFC}, {0xEA, 0xEA, 0x40, 0xA4}, {0xED, 0xED, 0x40, 0xFC}, {0xEE, 0xEE, 0x40, 0xEC},
    {0xEE, 0xEE, 0xEF, 0xFC}, {0xFA, 0xFB, 0x40, 0xFC}, {0xFC, 0xFC, 0x40, 0x4B},
};

bool isNameChar(uint8_t c) {
  return c == 0x20 || c == 0x21 || (c >= 0x23 && c <= 0x29) || c == 0x2D || (c >= 0x30 && c <= 0x39) ||
         (c >= 0x40 && c <= 0x5A) || (c >= 0x5E && c <= 0x7B) || (c >= 0x7D && c <= 0x7F) || (c >= 0x80 && c <= 0xFC);
}

// Single bytes that code page 932 leaves without a character.
bool isShiftJisUnassignedSingle(uint8_t c) {
  return c == 0x80 || c == 0x85 || c == 0x86 || c == 0xA0 || c == 0xEB || c == 0xEC || (c >= 0xEF && c <= 0xF9);
}

// A space pads the rest of its part; a name never has a space before another character.
bool onlySpacesFrom(const uint8_t* part, uint32_t from, uint32_t length) {
  for (uint32_t i = from; i < length; ++i) {
    if (part[i] != kSpace) return false;
  }
  return true;
}

bool isValidPlainPart(const uint8_t* part, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    if (part[i] == kSpace) return onlySpacesFrom(part, i, length);
    if (!isNameChar(part[i])) return false;
  }
  return true;
}

bool isValidShiftJisPart(const uint8_t* part, uint32_t length) {
  for (uint32_t i = 0; i < length;) {
    uint8_t c = part[i];
    if (c == kSpace) return onlySpacesFrom(part, i, length);
    if (ondisk::isShiftJisLead(c)) {
      if (i + 1 >= length || !ondisk::isShiftJisAssigned(c, part[i + 1])) return false;
      i += 2;
      continue;
    }
    if (!isNameChar(c) || isShiftJisUnassignedSingle(c)) return false;
    ++i;
  }
  return true;
}

bool isValidPart(const uint8_t* part, uint32_t length, bool shiftJis) {
  return shiftJis ? isValidShiftJisPart(part, length) : isValidPlainPart(part, length);
}

bool isValidLabel(const uint8_t* name, uint32_t from) {
  if (name[0] == 0) return false;
  for (uint32_t i = from; i < ondisk::kDirNameLength + ondisk::kDirExtLength; ++i) {
    if (name[i] != 0 && !isNameChar(name[i])) return false;
  }
  return true;
}

}  // namespace

namespace ondisk {

bool isShiftJisLead(uint8_t c) {
  return (c >= 0x81 && c <= 0x84) || (c >= 0x87 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEA) || c == 0xED ||
         c == 0xEE || (c >= 0xFA && c <= 0xFC);
}

bool isShiftJisTrail(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

bool isShiftJisAssigned(uint8_t lead, uint8_t trail) {
  if (!isShiftJisLead(lead) || !isShiftJisTrail(trail)) return false;
  for (const CellRange& r : kAssignedCells) {
    if (lead >= r.leadFirst && lead <= r.leadLast && trail >= r.trailFirst && trail <= r.trailLast) return true;
  }
  return false;
}

bool isValidEntryName(ConstArray entry, uint32_t sourceCodePage) {
  if (entry.size() < kDirEntrySize) return false;
  std::array<uint8_t, kDirNameLength + kDirExtLength> name;
  entry.copyTo(kDirName, name.data(), static_cast<uint32_t>(name.size()));
  if (name[0] == kSpace) return false;
  bool deleted = name[0] == kDirEntryDeleted;
  uint32_t from = deleted ? 1 : 0;
  if (entry.u8(kDirAttr) & kAttrVolumeLabel) return isValidLabel(name.data(), from);

  // The escape keeps a name that starts with 0xE5 (a Shift-JIS lead byte) from reading as deleted.
  if (name[0] == kDirEntryEscapedE5) name[0] = kDirEntryDeleted;
  bool shiftJis = sourceCodePage == kCodePageShiftJis;
  if (!isValidPart(name.data() + kDirExt, kDirExtLength, shiftJis)) return false;
  if (isValidPart(name.data() + from, kDirNameLength - from, shiftJis)) return true;
  // Deleting a name whose first character was double-byte overwrote its lead
  // byte; the orphaned trail byte is not a character of its own.
  return shiftJis && deleted && isShiftJisTrail(name[1]) && isValidPart(name.data() + 2, kDirNameLength - 2, true);
}

}  // namespace ondisk
