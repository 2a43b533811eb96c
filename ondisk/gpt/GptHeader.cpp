// The GPT header: decoding, the soundness checks, and the copy rebuilt from
// the other one.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ondisk/gpt/Gpt.h"
#include "ondisk/SectorLayout.h"
#include "ondisk/mbr/PartitionTable.h"

namespace {

constexpr char kSignature[] = "EFI PART";
constexpr uint32_t kSignatureLength = 8;
constexpr uint32_t kRevision = 0x00010000;
constexpr uint32_t kRevisionAt = 8;
constexpr uint32_t kHeaderSizeAt = 12;
constexpr uint32_t kHeaderCrcAt = 16;
constexpr uint32_t kReservedAt = 20;
constexpr uint32_t kMyLbaAt = 24;
constexpr uint32_t kAlternateLbaAt = 32;
constexpr uint32_t kFirstUsableAt = 40;
constexpr uint32_t kLastUsableAt = 48;
constexpr uint32_t kDiskGuidAt = 56;
constexpr uint32_t kEntriesLbaAt = 72;
constexpr uint32_t kEntryCountAt = 80;
constexpr uint32_t kEntrySizeAt = 84;
constexpr uint32_t kEntriesCrcAt = 88;

// The CRC covers headerSize bytes with its own field taken as zero, so the bytes go into a zeroed
// sector-sized copy and the field is cleared there. size must not exceed kSectorSize, and both
// callers ensure this before calling.
uint32_t headerCrc(ConstArray sector, uint32_t size) {
  std::array<uint8_t, kSectorSize> copy{};
  sector.copyTo(0, copy.data(), size);
  std::memset(copy.data() + kHeaderCrcAt, 0, 4);
  return gptCrc32(ConstArray(copy.data(), size));
}

bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The array may lie before the usable sectors (a primary copy) or after them
// (a backup), never over them or over the header itself.
bool entriesPlaceSound(const GptHeader& h) {
  const uint64_t sectors = h.entriesSectors();
  // This guards the addition below against wrap-around, which could make a huge entriesLba seem to
  // end before the usable sectors.
  if (h.entriesLba > UINT64_MAX - sectors) return false;
  const uint64_t end = h.entriesLba + sectors;  // exclusive
  if (h.entriesLba <= h.myLba && h.myLba < end) return false;
  // Example: a primary header at 1 with a 32-sector array at 2 gives end 34, which is sound when
  // the first usable sector is 34 or later.
  return end <= h.firstUsableLba || h.entriesLba > h.lastUsableLba;
}

}  // namespace

uint32_t gptCrc32(ConstArray bytes) {
  // zlib's crc32 with a null buffer returns the starting value, and the second call carries it on
  // over the bytes.
  uLong crc = crc32(0L, Z_NULL, 0);
  return static_cast<uint32_t>(crc32(crc, bytes.data(), bytes.size()));
}

bool GptGuid::isZero() const {
  for (uint8_t b : bytes)
    if (b) return false;
  return true;
}

std::string GptGuid::text() const {
  const auto& b = bytes;
  char out[40];
  // The first three fields are printed byte-reversed and the last eight bytes as stored. The 36
  // characters and the terminator fit in out.
  std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[3], b[2],
                b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

GptHeaderStatus decodeGptHeader(ConstArray sector, GptHeader& h) {
  // Resetting first means a sector without a signature keeps no fields from an earlier call.
  h = GptHeader();
  if (sector.size() < kSectorSize || std::memcmp(sector.data(), kSignature, kSignatureLength) != 0)
    return GptHeaderStatus::NoSignature;
  h.revision = sector.u32(kRevisionAt);
  h.headerSize = sector.u32(kHeaderSizeAt);
  h.headerCrc = sector.u32(kHeaderCrcAt);
  h.myLba = sector.u64(kMyLbaAt);
  h.alternateLba = sector.u64(kAlternateLbaAt);
  h.firstUsableLba = sector.u64(kFirstUsableAt);
  h.lastUsableLba = sector.u64(kLastUsableAt);
  sector.copyTo(kDiskGuidAt, h.diskGuid.bytes.data(), 16);
  h.entriesLba = sector.u64(kEntriesLbaAt);
  h.entryCount = sector.u32(kEntryCountAt);
  h.entrySize = sector.u32(kEntrySizeAt);
  h.entriesCrc = sector.u32(kEntriesCrcAt);

  // The size is checked before the CRC because headerCrc copies headerSize bytes into a
  // sector-sized buffer.
  if (h.headerSize < ondisk::kGptHeaderMinSize || h.headerSize > kSectorSize) return GptHeaderStatus::BadHeaderSize;
  if (headerCrc(sector, h.headerSize) != h.headerCrc) return GptHeaderStatus::BadHeaderCrc;
  // Sizes of 128, 256, 512 and so on pass. A size of 384 fails because 384/128 = 3 is not a power
  // of two.
  if (h.entrySize < ondisk::kGptEntryUnit || h.entrySize % ondisk::kGptEntryUnit != 0 ||
      !isPowerOfTwo(h.entrySize / ondisk::kGptEntryUnit))
    return GptHeaderStatus::BadEntrySize;
  if (h.entriesBytes() > ondisk::kGptMaxEntriesBytes) return GptHeaderStatus::TooManyEntries;
  if (h.firstUsableLba > h.lastUsableLba) return GptHeaderStatus::BadUsableRange;
  if (!entriesPlaceSound(h)) return GptHeaderStatus::BadEntriesPlace;
  return GptHeaderStatus::Sound;
}

const char* gptHeaderStatusText(GptHeaderStatus status) {
  switch (status) {
    case GptHeaderStatus::Sound: return "sound";
    case GptHeaderStatus::NoSignature: return "no GPT header";
    case GptHeaderStatus::BadHeaderSize: return "header size out of range";
    case GptHeaderStatus::BadHeaderCrc: return "header CRC mismatch";
    case GptHeaderStatus::BadEntrySize: return "entry size not 128 bytes times a power of two";
    case GptHeaderStatus::TooManyEntries: return "entry array larger than 1 MiB";
    case GptHeaderStatus::BadUsableRange: return "first usable sector after the last";
    case GptHeaderStatus::BadEntriesPlace: return "entry array over the header or the usable sectors";
  }
  return "";
}

bool isProtectiveMbr(ConstArray sector) {
  if (!ondisk::hasSectorSignature(sector)) return false;
  for (uint32_t i = 0; i < ondisk::kPartitionEntries; ++i) {
    ConstArray entry = sector.sub(ondisk::kPartitionTableOffset + ondisk::kPartitionEntrySize * i,
                                  ondisk::kPartitionEntrySize);
    // Bytes 8 and 12 of an entry hold its first sector and its sector count, as
    // encodeProtectiveMbr writes them. An 0xEE entry with either one zero is not counted, but any
    // one valid entry is enough, so a hybrid MBR also passes.
    if (entry.u8(4) == ondisk::kProtectiveMbrId && entry.u32(8) != 0 && entry.u32(12) != 0) return true;
  }
  return false;
}

GptHeader otherGptCopy(const GptHeader& h) {
  GptHeader other = h;
  other.myLba = h.alternateLba;
  other.alternateLba = h.myLba;
  // The copy at the higher LBA is the backup. Example: a primary at 1 with alternate 999 and a
  // 32-sector array gives a backup at 999 whose array starts at 967 and ends just before it.
  const bool otherIsBackup = other.myLba > other.alternateLba;
  other.entriesLba = otherIsBackup ? other.myLba - h.entriesSectors() : other.myLba + 1;
  return other;
}

void encodeGptHeader(const GptHeader& h, Array sector) {
  std::memset(sector.data(), 0, sector.size());
  std::memcpy(sector.data(), kSignature, kSignatureLength);
  const uint32_t size =
      h.headerSize >= ondisk::kGptHeaderMinSize && h.headerSize <= kSectorSize ? h.headerSize : ondisk::kGptHeaderMinSize;
  sector.setU32(kRevisionAt, h.revision ? h.revision : kRevision);
  sector.setU32(kHeaderSizeAt, size);
  sector.setU32(kReservedAt, 0);
  sector.setU64(kMyLbaAt, h.myLba);
  sector.setU64(kAlternateLbaAt, h.alternateLba);
  sector.setU64(kFirstUsableAt, h.firstUsableLba);
  sector.setU64(kLastUsableAt, h.lastUsableLba);
  std::memcpy(sector.data() + kDiskGuidAt, h.diskGuid.bytes.data(), 16);
  sector.setU64(kEntriesLbaAt, h.entriesLba);
  sector.setU32(kEntryCountAt, h.entryCount);
  sector.setU32(kEntrySizeAt, h.entrySize);
  sector.setU32(kEntriesCrcAt, h.entriesCrc);
  // The CRC is written last because it covers every field written above it.
  sector.setU32(kHeaderCrcAt, headerCrc(sector, size));
}

void encodeProtectiveMbr(uint64_t diskSectors, Array sector) {
  std::memset(sector.data(), 0, sector.size());
  Array entry = sector.sub(ondisk::kPartitionTableOffset, ondisk::kPartitionEntrySize);
  // The one entry covers the whole disk after sector 0, as far as 32 bits
  // reach; its CHS fields say "beyond what CHS can address".
  entry.setU8(2, 0x02);
  entry.setU8(4, ondisk::kProtectiveMbrId);
  entry.setU8(5, 0xFF);
  entry.setU8(6, 0xFF);
  entry.setU8(7, 0xFF);
  entry.setU32(8, 1);
  // Example: a disk of 1000 sectors gets an entry from sector 1 for 999 sectors, ending on the
  // last sector. A disk past 32 bits is capped at 0xFFFFFFFF sectors, and a disk of 0 or 1 sectors
  // gets a count of 0.
  const uint64_t covered = diskSectors > 1 ? diskSectors - 1 : 0;
  entry.setU32(12, static_cast<uint32_t>(std::min<uint64_t>(covered, 0xFFFFFFFFull)));
  sector.setU16(ondisk::kSignatureOffset, ondisk::kSectorSignature);
}
