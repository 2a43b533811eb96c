/*
 * Locates and decodes md RAID member superblocks. mdSuperblockOffsets lists where a copy may lie
 * on a member of a given size; the caller reads kMdSuperblockBytes there and hands them, with that
 * offset and size, to decodeMdSuperblock. It checks the magic, picks the 0.90 or 1.x decoder by
 * major version, and each decoder rejects a copy that does not belong at that offset before
 * reading the set's identity, geometry, this member's role and the event count. The checksum is
 * computed but only recorded.
 */
#include "ondisk/md/MdSuperblock.h"

#include <cstring>

namespace ondisk {

namespace {

constexpr uint64_t kSector = 512;
// 0.90 keeps its copy in the last whole 64 KiB of the member.
constexpr uint64_t kOldReserved = 65536;

// Rounds the size down to 64 KiB and steps one block back: 1,000,000 bytes rounds to 983,040 and
// gives 917,504; callers keep the size at 128 KiB or more, so the subtraction never wraps.
uint64_t oldOffset(uint64_t memberBytes) { return (memberBytes & ~(kOldReserved - 1)) - kOldReserved; }

// 1.0: 8 KiB before the end, on a 4 KiB boundary.
uint64_t endOffset(uint64_t memberBytes) { return ((memberBytes / kSector - 16) & ~uint64_t{7}) * kSector; }

// md's checksum: the little-endian words summed with the checksum word as zero,
// the carry folded back once.
uint32_t foldedSum(ConstArray bytes, uint32_t length, uint32_t checksumAt) {
  uint64_t sum = 0;
  uint32_t at = 0;
  // The 64-bit sum cannot overflow over at most 1024 words; the checksum word itself counts as
  // zero.
  for (; at + 4 <= length; at += 4) sum += at == checksumAt ? 0 : bytes.u32(at);
  // A 1.x length of 256 + 2 × maxDev leaves two bytes over when maxDev is odd.
  if (length - at == 2) sum += bytes.u16(at);
  return static_cast<uint32_t>((sum & 0xffffffff) + (sum >> 32));
}

// A sector count whose byte count would overflow 64 bits makes the whole decode return empty.
bool sectorsToBytes(uint64_t sectors, uint64_t& bytes) {
  if (sectors > UINT64_MAX / kSector) return false;
  bytes = sectors * kSector;
  return true;
}

std::optional<MdSuperblock> decodeOld(ConstArray bytes, uint64_t offset, uint64_t memberBytes) {
  // 0.90 is only accepted at the one offset oldOffset gives for this member size.
  if (memberBytes < 2 * kOldReserved || offset != oldOffset(memberBytes)) return std::nullopt;
  auto word = [&](uint32_t index) { return bytes.u32(index * 4); };
  if (word(2) != 90) return std::nullopt;
  MdSuperblock sb;
  sb.majorVersion = 0;
  sb.minorVersion = 90;
  // The four UUID words are word 5, then words 13 to 15, copied in the host's byte order.
  const uint32_t uuidWords[4] = {word(5), word(13), word(14), word(15)};
  std::memcpy(sb.setUuid, uuidWords, sizeof uuidWords);
  sb.level = static_cast<int32_t>(word(7));
  // Word 8 holds the size in KiB.
  sb.dataBytes = static_cast<uint64_t>(word(8)) * 1024;
  sb.raidDisks = word(10);
  // The event count has its high half in word 40 and its low half in word 39.
  sb.events = (static_cast<uint64_t>(word(40)) << 32) | word(39);
  sb.layout = word(64);
  sb.chunkBytes = word(65);
  // The words from 992 describe this member: +3 is its slot, and bit 0 of +4 marks it faulty.
  const uint32_t raidDisk = word(992 + 3);
  const uint32_t state = word(992 + 4);
  const bool faulty = state & 1;
  // A faulty member or a slot outside raidDisks gets role -1.
  sb.role = !faulty && raidDisk < sb.raidDisks ? static_cast<int32_t>(raidDisk) : -1;
  sb.dataOffsetBytes = 0;
  sb.checksumMatches = foldedSum(bytes, kMdSuperblockBytes, 38 * 4) == word(38);
  return sb;
}

std::optional<MdSuperblock> decodeNew(ConstArray bytes, uint64_t offset, uint64_t memberBytes) {
  MdSuperblock sb;
  sb.majorVersion = 1;
  // The minor version follows from the offset: 0 is 1.1, 4096 is 1.2 and endOffset is 1.0; any
  // other offset is refused.
  if (offset == 0)
    sb.minorVersion = 1;
  else if (offset == 4096)
    sb.minorVersion = 2;
  else if (memberBytes >= 3 * 4096 && offset == endOffset(memberBytes))
    sb.minorVersion = 0;
  else
    return std::nullopt;
  // The copy names its own place; one found elsewhere belongs to another layer.
  if (bytes.u64(144) != offset / kSector) return std::nullopt;
  const uint32_t maxDev = bytes.u32(220);
  // Keeps the role table, 2 bytes per device from byte 256, inside the 4096 bytes: at most (4096 −
  // 256) / 2 = 1920 devices.
  if (maxDev > (kMdSuperblockBytes - 256) / 2) return std::nullopt;
  std::memcpy(sb.setUuid, bytes.data() + 16, 16);
  sb.level = static_cast<int32_t>(bytes.u32(72));
  sb.layout = bytes.u32(76);
  if (!sectorsToBytes(bytes.u32(88), sb.chunkBytes)) return std::nullopt;
  sb.raidDisks = bytes.u32(92);
  if (!sectorsToBytes(bytes.u64(128), sb.dataOffsetBytes)) return std::nullopt;
  uint64_t used = 0, available = 0;
  if (!sectorsToBytes(bytes.u64(80), used) || !sectorsToBytes(bytes.u64(136), available)) return std::nullopt;
  // The used size wins only when nonzero and not above a recorded available size: used 0 gives
  // available, and used 2000 sectors with 1500 available gives 1500 sectors.
  sb.dataBytes = used && (!available || used <= available) ? used : available;
  const uint32_t devNumber = bytes.u32(160);
  sb.events = bytes.u64(200);
  // A device number outside the role table leaves role at -1.
  if (devNumber < maxDev) {
    const uint16_t role = bytes.u16(256 + 2 * devNumber);
    // 0xfffd and up: journal, faulty, spare.
    if (role < 0xfffd && role < sb.raidDisks) sb.role = role;
  }
  sb.checksumMatches = foldedSum(bytes, 256 + 2 * maxDev, 216) == bytes.u32(216);
  return sb;
}

}  // namespace

std::vector<uint64_t> mdSuperblockOffsets(uint64_t memberBytes) {
  std::vector<uint64_t> offsets;
  auto add = [&](uint64_t offset) {
    // Written without offset + 4096, so it cannot overflow; a 6000-byte member keeps 0 but drops
    // 4096, which leaves only 1904 bytes.
    if (offset <= memberBytes && kMdSuperblockBytes <= memberBytes - offset) offsets.push_back(offset);
  };
  add(0);
  add(4096);
  // 1.0 sits 16 sectors before the end, rounded down to 8 sectors: 1,000,000 bytes is 1953
  // sectors, 1937 after the step, 1936 after rounding, so 991,232.
  if (memberBytes >= 3 * 4096) add(endOffset(memberBytes));
  if (memberBytes >= 2 * kOldReserved) add(oldOffset(memberBytes));
  return offsets;
}

std::optional<MdSuperblock> decodeMdSuperblock(ConstArray bytes, uint64_t offset, uint64_t memberBytes) {
  // A short buffer, a wrong magic or a major version other than 0 or 1 gives no superblock.
  if (bytes.size() < kMdSuperblockBytes || bytes.u32(0) != kMdMagic) return std::nullopt;
  const uint32_t major = bytes.u32(4);
  if (major == 0) return decodeOld(bytes, offset, memberBytes);
  if (major == 1) return decodeNew(bytes, offset, memberBytes);
  return std::nullopt;
}

std::string mdVersionText(const MdSuperblock& superblock) {
  return std::to_string(superblock.majorVersion) + "." + std::to_string(superblock.minorVersion);
}

}  // namespace ondisk
