/*
 * Recognizes RAF raw photos by their 16-byte magic and sizes them as ending where the raw data
 * block named in the fixed header ends.
 */
#include "cbr/FileModuleRaf.h"

#include <cstring>

#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr char kMagic[] = "FUJIFILMCCD-RAW ";
constexpr size_t kMagicLength = sizeof kMagic - 1;
constexpr uint32_t kHeaderRead = 108;
constexpr uint32_t kLayoutAt = 60;  // "02": the raw data is stored twice as long as its length says
constexpr uint32_t kRawOffsetAt = 100;
constexpr uint32_t kRawLengthAt = 104;
}  // namespace

bool FileModuleRaf::check(const uint8_t* data, size_t length) {
  return length >= kMagicLength && std::memcmp(data, kMagic, kMagicLength) == 0;
}

bool FileModuleRaf::analyze(dt::Reader& reader, FoundFile& file) {
  uint8_t header[kHeaderRead];
  if (!fits(reader, 0, sizeof header) || !reader.read(0, header, sizeof header)) return false;
  const ConstArray view(header, sizeof header);
  uint64_t length = be32(view, kRawLengthAt);
  // With layout "02" the length is doubled: a stated 1000 bytes at offset 2000 gives a size of
  // 4000.
  if (header[kLayoutAt] == '0' && header[kLayoutAt + 1] == '2') length *= 2;
  const uint64_t size = be32(view, kRawOffsetAt) + length;
  // A size that falls inside the header just read, or past the window, means the fields are not a
  // real header.
  if (size < kHeaderRead || size > reader.size()) return false;
  file.reset();
  file.size = size;
  file.setType("raf");
  return true;
}

}  // namespace cbr
