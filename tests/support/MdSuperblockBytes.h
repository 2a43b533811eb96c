#pragma once
// md member superblocks written by hand from the kernel's documented layouts
// (md_p.h), for tests that need members a set's metadata describes.
#include <cstdint>
#include <cstring>
#include <vector>

namespace testutil {

struct MdMember {
  int32_t level = 5;          // -1 linear, 0, 5
  uint32_t layout = 2;        // md's RAID5 algorithm number (2: left-symmetric)
  uint32_t chunkBytes = 65536;
  uint32_t raidDisks = 3;
  uint32_t role = 0;
  uint64_t dataOffset = 0;    // bytes (1.x only)
  uint64_t dataBytes = 0;     // bytes this member gives the set
  uint64_t superOffset = 0;   // bytes where the copy is written (1.x)
  uint8_t uuid = 0x5a;        // every byte of the set's uuid
  uint64_t events = 7;
};

inline void putLe(std::vector<uint8_t>& b, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t mdChecksum(const std::vector<uint8_t>& b, size_t length) {
  uint64_t sum = 0;
  size_t at = 0;
  for (; at + 4 <= length; at += 4) sum += uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
                                          uint32_t{b[at + 3]} << 24;
  if (length - at == 2) sum += uint32_t{b[at]} | uint32_t{b[at + 1]} << 8;
  return static_cast<uint32_t>((sum & 0xffffffff) + (sum >> 32));
}

// Version 1.x: the dev_number is the role, and the roles table has one slot per member.
inline std::vector<uint8_t> mdSuperblock1(const MdMember& m) {
  std::vector<uint8_t> b(4096, 0);
  putLe(b, 0, 0xa92b4efc, 4);
  putLe(b, 4, 1, 4);
  std::memset(b.data() + 16, m.uuid, 16);
  std::memcpy(b.data() + 32, "host:set", 8);
  putLe(b, 72, static_cast<uint32_t>(m.level), 4);
  putLe(b, 76, m.layout, 4);
  putLe(b, 80, m.dataBytes / 512, 8);
  putLe(b, 88, m.chunkBytes / 512, 4);
  putLe(b, 92, m.raidDisks, 4);
  putLe(b, 128, m.dataOffset / 512, 8);
  putLe(b, 136, m.dataBytes / 512, 8);
  putLe(b, 144, m.superOffset / 512, 8);
  putLe(b, 160, m.role, 4);
  putLe(b, 200, m.events, 8);
  putLe(b, 220, m.raidDisks, 4);
  for (uint32_t i = 0; i < m.raidDisks; ++i) putLe(b, 256 + 2 * i, i, 2);
  putLe(b, 216, mdChecksum(b, 256 + 2 * m.raidDisks), 4);
  return b;
}

// Version 0.90, little-endian: 1024 words, this member's descriptor at word 992.
inline std::vector<uint8_t> mdSuperblock090(const MdMember& m) {
  std::vector<uint8_t> b(4096, 0);
  auto word = [&](size_t index, uint32_t value) { putLe(b, index * 4, value, 4); };
  const uint32_t uuid = 0x01010101u * m.uuid;
  word(0, 0xa92b4efc);
  word(1, 0);
  word(2, 90);
  word(5, uuid);
  word(7, static_cast<uint32_t>(m.level));
  word(8, static_cast<uint32_t>(m.dataBytes / 1024));
  word(9, m.raidDisks);
  word(10, m.raidDisks);
  for (size_t i : {13, 14, 15}) word(i, uuid);
  word(39, static_cast<uint32_t>(m.events));
  word(64, m.layout);
  word(65, m.chunkBytes);
  word(992, m.role);
  word(992 + 3, m.role);
  word(992 + 4, 6);  // active, in sync
  word(38, mdChecksum(b, 4096));
  return b;
}

}  // namespace testutil
