#include "cbr/FileModuleMxf.h"

#include <cstring>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint8_t kKeyPrefix[4] = {0x06, 0x0E, 0x2B, 0x34};  // SMPTE universal label
constexpr uint64_t kKey = 16;
constexpr size_t kMaxLengthBytes = 8;
// A file opens with its header partition pack, whose length is always written
// in the four-byte BER form; ordinary data that happens to hold the label
// prefix almost never follows it with this byte, where any other form made
// 17-byte "files" of it.
constexpr uint8_t kFirstLengthForm = 0x83;
}  // namespace

bool FileModuleMxf::check(const uint8_t* data, size_t length) {
  return length >= sizeof kKeyPrefix && std::memcmp(data, kKeyPrefix, sizeof kKeyPrefix) == 0;
}

bool FileModuleMxf::analyze(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  uint64_t pos = 0;
  while (fits(reader, pos, kKey)) {
    uint8_t key[kKey + 1];
    if (!source.read(pos, key, sizeof key)) break;
    if (std::memcmp(key, kKeyPrefix, sizeof kKeyPrefix) != 0) break;
    const uint8_t first = key[kKey];
    if (pos == 0 && first != kFirstLengthForm) return false;
    uint64_t value = first;
    uint64_t lengthField = 1;
    if (first >= 0x80) {
      // BER long form: the low bits count the big-endian length bytes that follow.
      const size_t bytes = first & 0x7F;
      if (bytes == 0 || bytes > kMaxLengthBytes) return false;
      uint8_t length[kMaxLengthBytes];
      if (!source.read(pos + kKey + 1, length, bytes)) break;
      value = ConstArray(length, sizeof length).be(0, static_cast<uint32_t>(bytes));
      lengthField += bytes;
    }
    const uint64_t header = kKey + lengthField;
    // A value running past the window ends the walk before its key.
    if (!fits(reader, pos + header, value)) break;
    pos += header + value;
  }
  if (pos == 0) return false;
  file.reset();
  file.size = pos;
  file.setType("mxf");
  return true;
}

}  // namespace cbr
