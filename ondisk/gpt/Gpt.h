#pragma once
// GUID partition tables: the header (at sector 1 and, as a backup, at the
// disk's last sector), the array of partition entries it describes, the
// protective MBR in front of them, and the checks that tell a sound copy from a
// damaged one. Pure functions over byte views; nothing here reads a disk.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "main/Array.h"
#include "storage/Sector.h"

namespace ondisk {
inline constexpr uint32_t kGptHeaderMinSize = 92;
inline constexpr uint32_t kGptEntryUnit = 128;  // an entry is 128 bytes times a power of two
inline constexpr uint32_t kGptEntryNameUnits = 36;
// The entry array a header may describe. Tables in use hold 128 entries of 128
// bytes (16 KiB); anything past 1 MiB is damage, not a table.
inline constexpr uint64_t kGptMaxEntriesBytes = uint64_t{1} << 20;
inline constexpr uint8_t kProtectiveMbrId = 0xEE;
}  // namespace ondisk

struct GptGuid {
  std::array<uint8_t, 16> bytes{};
  bool isZero() const;
  // The usual text form: the first three fields are stored little-endian.
  std::string text() const;
  bool operator==(const GptGuid&) const = default;
};

struct GptHeader {
  uint32_t revision = 0;
  uint32_t headerSize = 0;
  uint32_t headerCrc = 0;
  Lba myLba = 0;
  Lba alternateLba = 0;
  Lba firstUsableLba = 0;
  Lba lastUsableLba = 0;
  GptGuid diskGuid;
  Lba entriesLba = 0;
  uint32_t entryCount = 0;
  uint32_t entrySize = 0;
  uint32_t entriesCrc = 0;

  uint64_t entriesBytes() const { return uint64_t{entryCount} * entrySize; }
  // Sectors the entry array occupies.
  uint64_t entriesSectors() const { return sectorsFor(entriesBytes()); }
};

enum class GptHeaderStatus {
  Sound,
  NoSignature,       // not a GPT header at all
  BadHeaderSize,
  BadHeaderCrc,
  BadEntrySize,      // not 128 bytes times a power of two
  TooManyEntries,    // an entry array past kGptMaxEntriesBytes
  BadUsableRange,    // first usable sector after the last
  BadEntriesPlace,   // the entry array overlaps the header or the usable sectors
};

// Decodes a 512-byte header sector. The header is filled as far as the sector
// allows whatever the status, so a view can show what a damaged copy says.
GptHeaderStatus decodeGptHeader(ConstArray sector, GptHeader& header);
// Short untranslated words for a status ("header CRC mismatch", ...).
const char* gptHeaderStatusText(GptHeaderStatus status);

// What is wrong with one entry; several may hold at once.
enum GptEntryProblem : uint32_t {
  kGptEntryReversed = 1,       // ends before it starts
  kGptEntryOutsideUsable = 2,  // reaches outside the header's usable sectors
  kGptEntryPastDisk = 4,       // reaches past the end of the disk
  kGptEntryOverlaps = 8,       // shares sectors with another entry
};

struct GptEntry {
  uint32_t index = 0;
  GptGuid type;
  GptGuid unique;
  Lba firstLba = 0;
  Lba lastLba = 0;  // inclusive
  uint64_t attributes = 0;
  std::string name;  // UTF-8
  uint32_t problems = 0;
  uint32_t overlapsWith = 0;  // the first other entry it overlaps, when kGptEntryOverlaps is set

  // Sectors from first to last; 0 for a reversed entry.
  uint64_t sectors() const { return lastLba >= firstLba ? lastLba - firstLba + 1 : 0; }
};

// The CRC-32 GPT uses (the one of zlib and Ethernet).
uint32_t gptCrc32(ConstArray bytes);

// Whether bytes (entry array from its first byte, at least header.entriesBytes()
// long) match the header's entry-array CRC. False for a shorter buffer.
bool gptEntriesCrcMatches(const GptHeader& header, ConstArray bytes);

// The entries in use (type GUID not zero) of an array, in index order, each
// with its problems checked against the header and a disk of diskSectors
// sectors (counted from the GPT's own sector 0). Reads at most header.entryCount
// entries, and only whole ones the buffer holds.
std::vector<GptEntry> decodeGptEntries(const GptHeader& header, ConstArray bytes, uint64_t diskSectors);

// A sector holding a protective (or hybrid) MBR: the signature and at least one
// valid entry of type 0xEE.
bool isProtectiveMbr(ConstArray sector);

// What the other copy of a sound header says, for rebuilding a lost copy:
// my and alternate LBA swapped, the entry array just after the header for a
// primary copy and just before it for a backup, and the header CRC renewed.
GptHeader otherGptCopy(const GptHeader& header);
// The 512-byte sector of a header, with its CRC computed.
void encodeGptHeader(const GptHeader& header, Array sector);
// A protective MBR for a disk of diskSectors sectors over sector (which is cleared first).
void encodeProtectiveMbr(uint64_t diskSectors, Array sector);
