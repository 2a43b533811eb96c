#pragma once
// Linux software RAID member superblocks (md metadata 0.90 and 1.x): where
// each version keeps its copy on a member, and the fields a member's place in
// its set comes from. Decoding is pure and never throws on bad data.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "main/Array.h"

namespace ondisk {

inline constexpr uint32_t kMdMagic = 0xa92b4efc;
// Both versions are decoded from this many bytes (0.90 fills them all).
inline constexpr uint32_t kMdSuperblockBytes = 4096;

// md's own numbers for the set's level and for the RAID5 parity layouts.
inline constexpr int32_t kMdLevelLinear = -1;
inline constexpr int32_t kMdLevelRaid0 = 0;
inline constexpr int32_t kMdLevelRaid5 = 5;
enum class MdRaid5Layout : uint32_t { LeftAsymmetric = 0, RightAsymmetric = 1, LeftSymmetric = 2, RightSymmetric = 3 };

struct MdSuperblock {
  uint32_t majorVersion = 0;  // 0 or 1
  uint32_t minorVersion = 0;  // 90 for 0.90; for 1.x where the copy sat: 0 end, 1 start, 2 at 4 KiB
  uint8_t setUuid[16] = {};
  int32_t level = 0;
  uint32_t layout = 0;
  uint64_t chunkBytes = 0;
  uint32_t raidDisks = 0;
  // This member's place in the set (0 .. raidDisks - 1); -1 for a spare, a
  // failed member or a journal.
  int32_t role = -1;
  uint64_t dataOffsetBytes = 0;  // where the set's data starts on this member
  uint64_t dataBytes = 0;        // how much of this member the set uses; 0 when not recorded
  uint64_t events = 0;
  bool checksumMatches = false;
};

// The byte offsets on a member of the given size where a superblock may sit:
// 1.1 at the start, 1.2 at 4 KiB, 1.0 near the end, 0.90 in the last 64 KiB.
// Offsets that do not leave room for kMdSuperblockBytes are left out.
std::vector<uint64_t> mdSuperblockOffsets(uint64_t memberBytes);

// Empty when the bytes (read at offset on a member of memberBytes) hold no md
// superblock of a version this decoder knows, or one that does not belong at
// that offset. A wrong checksum is kept in checksumMatches, not refused.
std::optional<MdSuperblock> decodeMdSuperblock(ConstArray bytes, uint64_t offset, uint64_t memberBytes);

// "0.90", "1.0", "1.1", "1.2".
std::string mdVersionText(const MdSuperblock& superblock);

}  // namespace ondisk
