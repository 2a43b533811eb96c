#include "cbr/FileModuleJpeg.h"

#include <cstring>
#include <vector>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kApp2 = 0xE2;
constexpr size_t kEntropyPiece = 4096;

// Multi-Picture Format block inside APP2 (offsets relative to the payload).
constexpr uint32_t kMpfMinPayload = 50;
constexpr uint32_t kMpfMaxPayload = 1024;
constexpr uint32_t kMpfTiffHeaderAt = 4;  // image offsets count from here
constexpr uint32_t kMpfTagAt = 38;
constexpr uint16_t kMpEntryTag = 0xB002;
constexpr uint32_t kMpfTypeAt = 40;
constexpr uint16_t kUndefinedType = 7;
constexpr uint32_t kMpfTableBytesAt = 42;
constexpr uint32_t kMpfTableOffsetAt = 46;
constexpr uint32_t kMpEntry = 16;
constexpr uint32_t kEntrySizeAt = 4;
constexpr uint32_t kEntryOffsetAt = 8;

// End of the last image an MPF block lists (relative to the candidate), or 0
// when the payload is no such block or lists no further image.
uint64_t mpfLastImageEnd(ConstArray payload, uint64_t payloadStart) {
  if (payload.size() < kMpfMinPayload || payload.size() > kMpfMaxPayload) return 0;
  if (std::memcmp(payload.data(), "MPF", 4) != 0) return 0;
  const uint8_t* order = payload.data() + kMpfTiffHeaderAt;
  ByteOrder bytes;
  if (std::memcmp(order, "II*", 4) == 0) {
    bytes.bigEndian = false;
  } else if (std::memcmp(order, "MM\0*", 4) == 0) {
    bytes.bigEndian = true;
  } else {
    return 0;
  }
  if (bytes.u16(payload, kMpfTagAt) != kMpEntryTag || bytes.u16(payload, kMpfTypeAt) != kUndefinedType) return 0;
  const uint32_t tableBytes = bytes.u32(payload, kMpfTableBytesAt);
  const uint64_t tableAt = uint64_t{bytes.u32(payload, kMpfTableOffsetAt)} + kMpfTiffHeaderAt;
  if (tableBytes % kMpEntry != 0 || tableAt > payload.size() || tableBytes > payload.size() - tableAt) return 0;
  uint64_t last = 0;
  for (uint32_t entry = 0; entry < tableBytes; entry += kMpEntry) {
    const uint32_t at = static_cast<uint32_t>(tableAt) + entry;
    const uint32_t offset = bytes.u32(payload, at + kEntryOffsetAt);
    if (offset == 0) continue;  // the first image, the one this block sits in
    const uint64_t end = payloadStart + kMpfTiffHeaderAt + offset + bytes.u32(payload, at + kEntrySizeAt);
    if (end > last) last = end;
  }
  return last;
}

// First FF in [from, size) whose next byte ends the entropy-coded data (not a
// stuffed zero, not a restart marker); ~0 when there is none.
uint64_t findMarkerAfterScan(dt::Reader& reader, uint64_t from) {
  PieceScan scan(reader, from, reader.size(), kEntropyPiece, 1);
  while (scan.next()) {
    const uint8_t* data = scan.data();
    const size_t length = scan.length();
    for (size_t i = 0; i + 1 < length; ++i) {
      const void* ff = std::memchr(data + i, 0xFF, length - 1 - i);
      if (!ff) break;
      i = static_cast<size_t>(static_cast<const uint8_t*>(ff) - data);
      const uint8_t next = data[i + 1];
      if (next != 0x00 && (next < 0xD0 || next > 0xD7)) return scan.position() + i;
    }
  }
  return ~0ull;
}

bool accept(FoundFile& file, const char* type, uint64_t size) {
  file.reset();
  file.size = size;
  file.setType(type);
  return true;
}
}  // namespace

bool FileModuleJpeg::check(const uint8_t* data, size_t length) {
  return length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool FileModuleJpeg::analyze(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  uint64_t pos = 2;
  for (;;) {
    uint8_t marker[2];
    if (!source.read(pos, marker, 2) || marker[0] != 0xFF) return false;
    pos += 2;
    if (marker[1] == kEndOfImage) return accept(file, "jpeg", trailerEnd(reader, pos));
    uint8_t lengthBytes[2];
    if (!source.read(pos, lengthBytes, 2)) return false;
    const uint16_t length = be16(ConstArray(lengthBytes, 2), 0);
    if (length < 2) return false;
    const uint64_t segment = pos;
    pos += length;
    if (marker[1] == kStartOfScan) {
      if (pos >= reader.size()) return false;
      pos = findMarkerAfterScan(reader, pos);
      if (pos == ~0ull) return false;
    } else if (marker[1] == kApp2 && length - 2u >= kMpfMinPayload && length - 2u <= kMpfMaxPayload) {
      std::vector<uint8_t> payload(length - 2u);
      if (!source.read(segment + 2, payload.data(), payload.size())) return false;
      const uint64_t lastImageEnd =
          mpfLastImageEnd(ConstArray(payload.data(), static_cast<uint32_t>(payload.size())), segment + 2);
      // A block listing images beyond the window cannot be measured; the first image still can.
      if (lastImageEnd != 0 && lastImageEnd <= reader.size()) return accept(file, "mpo", trailerEnd(reader, lastImageEnd));
    }
  }
}

}  // namespace cbr
