#include "cbr/FileModuleBmp.h"

#include <cstring>

#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint32_t kFileHeaderSize = 14;  // "BM", file size, two reserved words, pixel offset
}

bool FileModuleBmp::check(const uint8_t* data, size_t length) {
  return length >= 8 && data[0] == 'B' && data[1] == 'M' && data[6] == 0 && data[7] == 0;
}

bool FileModuleBmp::analyze(dt::Reader& reader, FoundFile& file) {
  uint8_t header[kFileHeaderSize];
  if (!fits(reader, 0, sizeof header) || !reader.read(0, header, sizeof header)) return false;
  const uint32_t size = le32(ConstArray(header, sizeof header), 2);
  // A size smaller than the header it stands in cannot be this file's.
  if (size < kFileHeaderSize || size > reader.size()) return false;
  file.reset();
  file.size = size;
  file.setType("bmp");
  return true;
}

}  // namespace cbr
