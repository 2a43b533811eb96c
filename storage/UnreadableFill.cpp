/*
 * Tiles the marker text over each sector, starting it again at every sector's first byte, and
 * recognises a sector by comparing it against the same tiling.
 */
#include "storage/UnreadableFill.h"

void fillUnreadableSectors(uint8_t* data, uint64_t sectors, uint64_t sectorSize) {
  for (uint64_t s = 0; s < sectors; ++s) {
    uint8_t* sector = data + s * sectorSize;
    // A 512-byte sector holds 42 whole copies (504 bytes) and then the first 8 bytes of a 43rd.
    for (uint64_t i = 0; i < sectorSize; ++i) sector[i] = static_cast<uint8_t>(kUnreadableText[i % kUnreadableTextLength]);
  }
}

// A length of zero compares nothing and returns true.
bool isUnreadableSector(const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (data[i] != static_cast<uint8_t>(kUnreadableText[i % kUnreadableTextLength])) return false;
  }
  return true;
}
