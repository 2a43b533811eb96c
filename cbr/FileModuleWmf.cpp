/*
 * Recognizes placeable Windows metafiles by their key and sizes them from the standard metafile
 * header that follows the 22-byte placeable header. The size there counts 16-bit words.
 */
#include "cbr/FileModuleWmf.h"

#include <cstring>

#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint8_t kPlaceableKey[6] = {0xD7, 0xCD, 0xC6, 0x9A, 0x00, 0x00};
constexpr uint32_t kPlaceableHeader = 22;
// The metafile header after it: type, header size in words, version, file size in words.
constexpr uint32_t kTypeAt = kPlaceableHeader;
constexpr uint32_t kHeaderWordsAt = kPlaceableHeader + 2;
constexpr uint32_t kSizeWordsAt = kPlaceableHeader + 6;
// The header must state exactly nine words, which also fixes the read at 22 + 18 = 40 bytes.
constexpr uint32_t kMetaHeaderWords = 9;
}  // namespace

bool FileModuleWmf::check(const uint8_t* data, size_t length) {
  return length >= sizeof kPlaceableKey && std::memcmp(data, kPlaceableKey, sizeof kPlaceableKey) == 0;
}

bool FileModuleWmf::analyze(dt::Reader& reader, FoundFile& file) {
  uint8_t header[kPlaceableHeader + 2 * kMetaHeaderWords];
  if (!fits(reader, 0, sizeof header) || !reader.read(0, header, sizeof header)) return false;
  const ConstArray view(header, sizeof header);
  const uint16_t type = le16(view, kTypeAt);
  if ((type != 1 && type != 2) || le16(view, kHeaderWordsAt) != kMetaHeaderWords) return false;
  // For example, a stated size of 1000 words gives 2000 + 22 = 2022 bytes.
  const uint64_t size = 2 * uint64_t{le32(view, kSizeWordsAt)} + kPlaceableHeader;
  // A size below the 40 bytes already read, or one past the reader's end, rejects the file.
  if (size < sizeof header || size > reader.size()) return false;
  file.reset();
  file.size = size;
  file.setType("wmf");
  return true;
}

}  // namespace cbr
