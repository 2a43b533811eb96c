/*
 * Recognises LZH archives and measures them by hopping from header to header. Each step reads 24
 * bytes, checks them with check(), and moves past the header and its compressed data. The walk
 * stops at a header that fails, at a member running past the window, or when fewer than 24 bytes
 * remain.
 */
#include "cbr/FileModuleLzh.h"

#include <cstring>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr size_t kHeaderTest = 24;  // what check() needs of a header
constexpr uint32_t kMethodAt = 2;
constexpr uint32_t kCompressedSizeAt = 7;
constexpr uint32_t kAttributeAt = 19;
constexpr uint32_t kLevelAt = 20;
constexpr uint32_t kNameLengthAt = 21;
constexpr uint32_t kOsAt = 23;  // level 2 only

bool methodKnown(const uint8_t* m) {
  if (m[0] != '-' || m[1] != 'l' || m[4] != '-') return false;
  if (m[2] == 'h') return (m[3] >= '0' && m[3] <= '7') || m[3] == 'd';
  return m[2] == 'z' && m[3] != 's' && m[3] != '4';
}

// Zero is excluded because strchr would otherwise match the string's own terminator.
bool osKnown(uint8_t os) { return os != 0 && std::strchr("239CFHKMRUm", os) != nullptr; }
}  // namespace

bool FileModuleLzh::check(const uint8_t* data, size_t length) {
  if (length < kHeaderTest || !methodKnown(data + kMethodAt)) return false;
  const unsigned nameLength = data[kNameLengthAt];
  switch (data[kLevelAt]) {
    case 0: return data[0] != nameLength + 24;
    case 1: return data[0] != nameLength + 27 && data[kAttributeAt] == 0x20;
    case 2: return (data[0] | data[1] << 8) > 25 && osKnown(data[kOsAt]);
    default: return false;
  }
}

bool FileModuleLzh::analyze(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  uint64_t pos = 0;
  while (fits(reader, pos, kHeaderTest)) {
    uint8_t header[kHeaderTest];
    if (!source.read(pos, header, sizeof header) || !check(header, sizeof header)) break;
    const ConstArray view(header, sizeof header);
    // Level 2 keeps the whole header length in its first two bytes; levels 0 and 1 keep it less
    // two in byte 0, so a byte 0 of 30 means a 32-byte header.
    const uint64_t headerLength = header[kLevelAt] == 2 ? le16(view, 0) : uint64_t{header[0]} + 2;
    const uint64_t next = pos + headerLength + le32(view, kCompressedSizeAt);
    if (next > reader.size()) break;
    pos = next;
  }
  // Zero means even the first header failed or its member did not fit.
  if (pos == 0) return false;
  // The archive closes with one zero byte.
  if (pos + 1 <= reader.size()) ++pos;
  file.reset();
  file.size = pos;
  file.setType("lzh");
  return true;
}

}  // namespace cbr
