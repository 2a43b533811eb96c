#pragma once
// Marks sectors that could not be read. Every sector gets its own copy of the
// 12-byte text "(unreadable)" starting at the sector's first byte, so that a
// sector-by-sector reader of the data (the scan's classifier) recognises each
// of them, not only the first sector of a failed block.
#include <cstddef>
#include <cstdint>

inline constexpr char kUnreadableText[] = "(unreadable)";
inline constexpr size_t kUnreadableTextLength = sizeof(kUnreadableText) - 1;

void fillUnreadableSectors(uint8_t* data, uint64_t sectors, uint64_t sectorSize);
// True when the bytes are whole copies of the text followed by a cut copy.
bool isUnreadableSector(const uint8_t* data, size_t length);
