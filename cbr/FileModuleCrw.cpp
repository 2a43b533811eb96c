#include "cbr/FileModuleCrw.h"

#include <algorithm>
#include <cstring>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint8_t kLittle[14] = {'I', 'I', 0x1A, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'};
constexpr uint8_t kBig[14] = {'M', 'M', 0, 0, 0, 0x1A, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'};
constexpr uint64_t kHeapStart = 26;
constexpr uint64_t kMinEnd = 500000;  // no camera writes a smaller file
constexpr uint64_t kMoreSearch = 65536;
constexpr size_t kPiece = 64 * 1024;
// The root heap's table: count, 2 to 8 entries of 10 bytes, then the table's offset.
constexpr uint64_t kMinTable = 22;
constexpr uint64_t kMaxTable = 82;
constexpr uint64_t kLook = kMaxTable + 4;  // bytes before a candidate end that decide it
constexpr uint32_t kTableEntry = 10;
constexpr uint16_t kRawData = 0x2005;

// Whether the file can end at `end`, given the kLook bytes before it.
bool validEnd(const uint8_t* before, uint64_t end, const ByteOrder& order) {
  const ConstArray tail(before, kLook);
  const uint64_t table = kHeapStart + order.u32(tail, kLook - 4);
  const uint64_t tableEnd = end - 4;
  if (table + kMinTable > tableEnd || tableEnd > table + kMaxTable) return false;
  const uint32_t at = static_cast<uint32_t>(table - (end - kLook));  // table's place in `before`
  const uint16_t count = order.u16(tail, at);
  if (table + 2 + uint64_t{kTableEntry} * count != tableEnd) return false;
  bool raw = false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = at + 2 + kTableEntry * i;
    const uint64_t size = order.u32(tail, entry + 2);
    const uint64_t offset = order.u32(tail, entry + 6);
    if (kHeapStart + offset + size > table) return false;
    raw = raw || order.u16(tail, entry) == kRawData;
  }
  return raw;
}

// First valid end in [from, to], or 0.
uint64_t findEnd(dt::Reader& reader, uint64_t from, uint64_t to, const ByteOrder& order) {
  PieceScan scan(reader, from - kLook, to, kPiece, kLook);
  while (scan.next()) {
    for (size_t i = kLook; i <= scan.length(); ++i) {
      const uint64_t end = scan.position() + i;
      if (end < from) continue;
      if (validEnd(scan.data() + i - kLook, end, order)) return end;
    }
  }
  return 0;
}
}  // namespace

bool FileModuleCrw::check(const uint8_t* data, size_t length) {
  return length >= sizeof kLittle &&
         (std::memcmp(data, kLittle, sizeof kLittle) == 0 || std::memcmp(data, kBig, sizeof kBig) == 0);
}

bool FileModuleCrw::analyze(dt::Reader& reader, FoundFile& file) {
  return rejectOnBoundsFault([&] {
    uint8_t first;
    if (!fits(reader, 0, 1) || !reader.read(0, &first, 1)) return false;
    const ByteOrder order{first != 'I'};
    uint64_t end = findEnd(reader, kMinEnd, reader.size(), order);
    if (end == 0) return false;
    // The last heap can be followed by another whose table looks valid too; it is part of the file.
    const uint64_t further = findEnd(reader, end + 1, std::min(end + kMoreSearch, reader.size()), order);
    if (further != 0) end = further;
    file.reset();
    file.size = end;
    file.setType("crw");
    return true;
  });
}

}  // namespace cbr
