#include "cbr/FileModuleX3F.h"

#include <cstring>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint64_t kSearchFrom = 40;  // past the file header
constexpr size_t kPiece = 256 * 1024;
// The section directory closes the file: "SECd", version, entry count, then 12-byte entries.
constexpr char kDirectoryTag[] = "SECd";
constexpr uint64_t kDirectoryHeader = 16;
constexpr uint64_t kDirectoryEntry = 12;
}  // namespace

bool FileModuleX3F::check(const uint8_t* data, size_t length) { return length >= 4 && std::memcmp(data, "FOVb", 4) == 0; }

bool FileModuleX3F::analyze(dt::Reader& reader, FoundFile& file) {
  const uint64_t at = findBytes(reader, kSearchFrom, reader.size(), kDirectoryTag, 4, kPiece);
  if (at == ~0ull) return false;
  uint8_t count[4];
  if (!fits(reader, at + 8, 4) || !reader.read(at + 8, count, 4)) return false;
  const uint64_t size = at + kDirectoryHeader + kDirectoryEntry * le32(ConstArray(count, 4), 0);
  if (size > reader.size()) return false;
  file.reset();
  file.size = size;
  file.setType("x3f");
  return true;
}

}  // namespace cbr
