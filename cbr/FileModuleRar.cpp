#include "cbr/FileModuleRar.h"

#include <cstring>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint8_t kMarker[7] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
// Block header: CRC16, type, flags, header size; blocks with kLongBlock carry a 32-bit data size after it.
constexpr uint64_t kBlockHeader = 7;
constexpr uint8_t kArchiveHeader = 0x73;
constexpr uint8_t kFileHeader = 0x74;
constexpr uint8_t kSubBlock = 0x7A;
constexpr uint8_t kEndOfArchive = 0x7B;
constexpr uint16_t kLongBlock = 0x8000;
}  // namespace

bool FileModuleRar::check(const uint8_t* data, size_t length) {
  return length >= sizeof kMarker && std::memcmp(data, kMarker, sizeof kMarker) == 0;
}

bool FileModuleRar::analyze(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  uint8_t block[kBlockHeader + 4];
  if (!source.read(sizeof kMarker, block, kBlockHeader)) return false;
  const uint16_t archiveHeaderSize = le16(ConstArray(block, sizeof block), 5);
  if (block[2] != kArchiveHeader || archiveHeaderSize <= 12) return false;
  uint64_t pos = sizeof kMarker + archiveHeaderSize;
  if (pos > reader.size()) return false;
  for (;;) {
    if (!source.read(pos, block, kBlockHeader)) break;
    const ConstArray view(block, sizeof block);
    const uint8_t type = block[2];
    const uint16_t flags = le16(view, 3);
    const uint16_t size = le16(view, 5);
    if (!(flags & kLongBlock)) {
      if (type == kEndOfArchive && size == kBlockHeader && pos + kBlockHeader <= reader.size()) pos += kBlockHeader;
      break;
    }
    if (!((type == kFileHeader && size >= 33) || (type == kSubBlock && size >= 11))) break;
    if (!source.read(pos + kBlockHeader, block + kBlockHeader, 4)) break;
    const uint64_t next = pos + size + le32(view, kBlockHeader);
    // A block whose data runs past the window is as bad as a broken one: the archive is cut before it.
    if (next > reader.size()) break;
    pos = next;
  }
  file.reset();
  file.size = pos;
  file.setType("rar");
  return true;
}

}  // namespace cbr
