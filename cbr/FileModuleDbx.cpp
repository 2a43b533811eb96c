/*
 * Recognizes a file by a fixed 20-byte signature at offset 8 and measures it by the little-endian
 * 32-bit size stored at offset 124 of its 128-byte header. check only compares the signature;
 * analyze reads the header and accepts the stored size when it passes the bounds below.
 */
#include "cbr/FileModuleDbx.h"

#include <cstring>

#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint8_t kClassId[20] = {0x66, 0xE3, 0xD1, 0x11, 0x9A, 0x4E, 0x00, 0xC0, 0x4F, 0xA3,
                                  0x09, 0xD4, 0x05, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
constexpr uint32_t kClassIdAt = 8;
constexpr uint32_t kFileSizeAt = 124;
constexpr uint32_t kHeaderRead = 128;
}  // namespace

bool FileModuleDbx::check(const uint8_t* data, size_t length) {
  return length >= kClassIdAt + sizeof kClassId && std::memcmp(data + kClassIdAt, kClassId, sizeof kClassId) == 0;
}

bool FileModuleDbx::analyze(dt::Reader& reader, FoundFile& file) {
  uint8_t header[kHeaderRead];
  if (!fits(reader, 0, sizeof header) || !reader.read(0, header, sizeof header)) return false;
  const uint32_t size = le32(ConstArray(header, sizeof header), kFileSizeAt);
  // A stored size smaller than the header it was read from cannot be this file's, and one larger
  // than the reader cannot be measured within it.
  if (size < kHeaderRead || size > reader.size()) return false;
  file.reset();
  file.size = size;
  file.setType("dbx");
  return true;
}

}  // namespace cbr
