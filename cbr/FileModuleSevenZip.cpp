#include "cbr/FileModuleSevenZip.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
// Signature, version, then the start header: its CRC, the next header's
// offset (from the end of these 32 bytes), size and CRC.
constexpr size_t kStartHeaderSize = 32;
constexpr uint32_t kMajorVersionAt = 6;
constexpr uint32_t kStartCrcAt = 8;
constexpr uint32_t kNextOffsetAt = 12;
constexpr uint32_t kNextSizeAt = 20;
constexpr uint32_t kNextCrcAt = 28;
constexpr size_t kCrcPiece = 64 * 1024;

uint32_t crcOf(const uint8_t* data, size_t length, uint32_t crc = 0) {
  return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(length)));
}
}  // namespace

bool FileModuleSevenZip::check(const uint8_t* data, size_t length) {
  return length >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

// The archive ends with its header, which the start header locates; both
// carry a CRC, so a signature inside compressed data is not taken for one.
bool FileModuleSevenZip::analyze(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  uint8_t bytes[kStartHeaderSize];
  if (!source.read(0, bytes, sizeof bytes)) return false;
  const ConstArray start(bytes, sizeof bytes);
  if (bytes[kMajorVersionAt] != 0) return false;
  if (crcOf(bytes + kNextOffsetAt, kStartHeaderSize - kNextOffsetAt) != le32(start, kStartCrcAt)) return false;
  const uint64_t offset = le64(start, kNextOffsetAt);
  const uint64_t length = le64(start, kNextSizeAt);
  if (offset > reader.size() || !fits(reader, kStartHeaderSize + offset, length)) return false;
  const uint64_t headerAt = kStartHeaderSize + offset;
  uint32_t crc = 0;
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(kCrcPiece, length)));
  for (uint64_t done = 0; done < length;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), length - done));
    if (!source.read(headerAt + done, piece.data(), n)) return false;
    crc = crcOf(piece.data(), n, crc);
    done += n;
  }
  if (crc != le32(start, kNextCrcAt)) return false;
  file.reset();
  file.size = headerAt + length;
  file.setType("7z");
  return true;
}

}  // namespace cbr
