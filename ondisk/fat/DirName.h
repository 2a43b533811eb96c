#pragma once
// The character rules for the 8.3 name of a directory entry.
#include <cstdint>

#include "main/Array.h"

namespace ondisk {

// Whether the name bytes (0-10) of a 32-byte entry are plausible for its
// attribute (a volume label has looser rules). Code page 932 validates name
// and extension as Shift-JIS text instead of single bytes.
bool isValidEntryName(ConstArray entry, uint32_t sourceCodePage);

// Shift-JIS lead and trail bytes and whether code page 932 assigns the cell.
bool isShiftJisLead(uint8_t byte);
bool isShiftJisTrail(uint8_t byte);
bool isShiftJisAssigned(uint8_t lead, uint8_t trail);

}  // namespace ondisk
