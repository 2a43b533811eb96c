#pragma once
// The names a FAT directory entry spells: the 8.3 short name and the UTF-16
// pieces of a long name.
#include <cstdint>
#include <string>
#include <vector>

#include "main/Array.h"

// The name shown for a short entry: "#" for the deletion mark, the escaped
// 0xE5, trailing spaces dropped, "." and the extension when there is one.
// lowerCase applies the entry's lower-case bits (byte 12) to ASCII letters.
std::string fatShortName(ConstArray entry, bool lowerCase);
// Checksum of the 11-byte short name that its long-name entries carry.
uint8_t fatShortNameChecksum(ConstArray entry);
// UTF-16LE code units to UTF-8; surrogate pairs are joined, a lone half becomes U+FFFD.
std::string fatUtf16ToUtf8(const std::vector<uint16_t>& units);
