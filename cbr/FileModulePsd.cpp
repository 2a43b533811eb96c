#include "cbr/FileModulePsd.h"

#include <cstring>
#include <vector>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr size_t kHeaderSize = 26;
constexpr uint32_t kVersionAt = 4;
constexpr uint32_t kReservedAt = 6;
constexpr uint32_t kChannelsAt = 12;
constexpr uint32_t kHeightAt = 14;
constexpr uint32_t kWidthAt = 18;
constexpr uint32_t kDepthAt = 22;
constexpr uint32_t kModeAt = 24;
constexpr uint16_t kMaxChannels = 56;
// Largest side of a version 1 document, and of a version 2 (large) one.
constexpr uint32_t kMaxSide = 30000;
constexpr uint32_t kMaxLargeSide = 300000;
constexpr uint16_t kRaw = 0;
constexpr uint16_t kRunLength = 1;

bool knownMode(uint16_t mode) { return mode <= 4 || (mode >= 7 && mode <= 9); }
bool knownDepth(uint16_t depth) { return depth == 1 || depth == 8 || depth == 16 || depth == 32; }

// Sum of the run-length table's byte counts, 2 bytes each in a version 1
// document and 4 in a large one.
bool runLengthData(ByteSource& source, uint64_t at, uint64_t rows, uint32_t countSize, uint64_t& total) {
  if (!fits(source.reader(), at, rows * countSize)) return false;
  total = 0;
  std::vector<uint8_t> piece(ByteSource::kChunk);
  const uint64_t tableLength = rows * countSize;
  for (uint64_t done = 0; done < tableLength;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), tableLength - done));
    if (!source.read(at + done, piece.data(), n)) return false;
    const ConstArray counts(piece.data(), static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; i += countSize) {
      total += countSize == 2 ? be16(counts, static_cast<uint32_t>(i)) : be32(counts, static_cast<uint32_t>(i));
    }
    done += n;
  }
  return true;
}
}  // namespace

bool FileModulePsd::check(const uint8_t* data, size_t length) {
  if (length < kHeaderSize || std::memcmp(data, "8BPS", 4) != 0) return false;
  const uint16_t version = static_cast<uint16_t>(data[kVersionAt] << 8 | data[kVersionAt + 1]);
  return version == 1 || version == 2;
}

// The sections follow one another, each but the last led by its length; the
// last, the merged picture, is measured from its size and compression.
// Deflated pictures store no length, so they are not measured.
bool FileModulePsd::analyze(dt::Reader& reader, FoundFile& file) {
  return rejectOnBoundsFault([&] {
    ByteSource source(reader);
    uint8_t bytes[kHeaderSize];
    if (!source.read(0, bytes, sizeof bytes) || std::memcmp(bytes, "8BPS", 4) != 0) return false;
    const ConstArray header(bytes, sizeof bytes);
    const uint16_t version = be16(header, kVersionAt);
    if (version != 1 && version != 2) return false;
    const bool large = version == 2;
    for (uint32_t i = 0; i < 6; ++i) {
      if (bytes[kReservedAt + i] != 0) return false;
    }
    const uint16_t channels = be16(header, kChannelsAt);
    const uint32_t height = be32(header, kHeightAt);
    const uint32_t width = be32(header, kWidthAt);
    const uint16_t depth = be16(header, kDepthAt);
    const uint32_t maxSide = large ? kMaxLargeSide : kMaxSide;
    if (channels == 0 || channels > kMaxChannels || height == 0 || height > maxSide || width == 0 || width > maxSide ||
        !knownDepth(depth) || !knownMode(be16(header, kModeAt)))
      return false;

    uint64_t pos = kHeaderSize;
    // Color mode data and image resources: 4-byte lengths; layer and mask
    // information: 8 bytes in a large document.
    for (const uint32_t lengthSize : {4u, 4u, large ? 8u : 4u}) {
      uint8_t field[8];
      if (!source.read(pos, field, lengthSize)) return false;
      const ConstArray view(field, lengthSize);
      const uint64_t length = lengthSize == 8 ? be64(view, 0) : be32(view, 0);
      if (!fits(reader, pos + lengthSize, length)) return false;
      pos += lengthSize + length;
    }

    uint8_t field[2];
    if (!source.read(pos, field, sizeof field)) return false;
    const uint16_t compression = be16(ConstArray(field, sizeof field), 0);
    pos += sizeof field;
    const uint64_t rows = uint64_t{channels} * height;
    uint64_t data = 0;
    if (compression == kRaw) {
      data = rows * ((uint64_t{width} * depth + 7) / 8);
    } else if (compression == kRunLength) {
      const uint32_t countSize = large ? 4 : 2;
      if (!runLengthData(source, pos, rows, countSize, data)) return false;
      pos += rows * countSize;
    } else {
      return false;
    }
    if (!fits(reader, pos, data)) return false;
    file.reset();
    file.size = pos + data;
    file.setType("psd");
    return true;
  });
}

}  // namespace cbr
