#include "cbr/FileModuleGif.h"

#include <cstring>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint64_t kScreenHeader = 13;  // "GIF8?a", screen size, flags, background, aspect
constexpr uint8_t kImage = 0x2C;
constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint64_t kImageDescriptor = 9;  // after the 2C: position, size, flags

uint64_t colourTableSize(uint8_t flags) { return (flags & 0x80) ? 3ull << ((flags & 7) + 1) : 0; }

// Skips data sub-blocks (a length byte, that many bytes) up to the empty one.
bool skipSubBlocks(ByteSource& source, uint64_t& pos) {
  for (;;) {
    uint8_t length;
    if (!source.byte(pos, length)) return false;
    pos += 1 + uint64_t{length};
    if (length == 0) return true;
  }
}

// The first sub-block of the extensions whose layout is fixed must have its length.
bool extensionKnown(uint8_t label, uint8_t firstBlock) {
  switch (label) {
    case 0xFF: return firstBlock == 11 || firstBlock == 252;  // application
    case 0xFE: return true;                                   // comment
    case 0xF9: return firstBlock == 4;                        // graphic control
    case 0x01: return firstBlock == 12;                       // plain text
    default: return false;
  }
}
}  // namespace

bool FileModuleGif::check(const uint8_t* data, size_t length) {
  return length >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

bool FileModuleGif::analyze(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  uint8_t header[kScreenHeader];
  if (!source.read(0, header, sizeof header)) return false;
  uint64_t pos = kScreenHeader + colourTableSize(header[10]);
  for (;;) {
    uint8_t block;
    if (!source.byte(pos, block)) return false;
    if (block == kTrailer) break;
    if (block == kImage) {
      uint8_t descriptor[kImageDescriptor];
      if (!source.read(pos + 1, descriptor, sizeof descriptor)) return false;
      pos += 1 + kImageDescriptor + colourTableSize(descriptor[8]) + 1;  // + LZW code size
      if (!skipSubBlocks(source, pos)) return false;
    } else if (block == kExtension) {
      uint8_t label[2];
      if (!source.read(pos + 1, label, sizeof label) || !extensionKnown(label[0], label[1])) return false;
      pos += 2;
      if (!skipSubBlocks(source, pos)) return false;
    } else {
      return false;
    }
  }
  file.reset();
  file.size = pos + 1;
  file.setType("gif");
  return true;
}

}  // namespace cbr
