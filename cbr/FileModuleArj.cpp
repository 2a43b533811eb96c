#include "cbr/FileModuleArj.h"

#include <algorithm>
#include <cstring>

#include "cbr/ByteSource.h"
#include "cbr/CbrCharsets.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint8_t kHeaderId[2] = {0x60, 0xEA};
constexpr uint32_t kFileTypeAt = 10;
constexpr uint8_t kMainHeaderType = 2;
constexpr uint32_t kFirstHeaderSizeAt = 4;  // size of the fixed part that the name follows
constexpr uint32_t kHostOsAt = 7;
constexpr uint32_t kArchiveTimeAt = 16;
// Archivers on these systems store times as seconds since 1970 instead of MS-DOS times.
constexpr uint8_t kHostUnix = 2;
constexpr uint8_t kHostNext = 8;
constexpr uint32_t kCompressedSizeAt = 16;
constexpr uint16_t kMinHeader = 32;
constexpr uint16_t kMaxHeader = 2600;
constexpr uint64_t kHeaderCrc = 4;
constexpr size_t kNameSearch = 256;

// Skips the extended headers after a basic header's CRC; false when they run off the window.
bool skipExtendedHeaders(ByteSource& source, uint64_t& pos) {
  for (;;) {
    uint8_t size[2];
    if (!source.read(pos, size, 2)) return false;
    const uint16_t length = le16(ConstArray(size, 2), 0);
    pos += 2;
    if (length == 0) return true;
    pos += uint64_t{length} + kHeaderCrc;
  }
}

// The archive's own name as stored in the main header, without ".arj"; "" when it has no such name.
std::string archiveName(ConstArray header) {
  const uint32_t nameAt = 4 + header.u8(kFirstHeaderSizeAt);
  if (nameAt >= header.size()) return std::string();
  const uint8_t* begin = header.data() + nameAt;
  const size_t room = std::min<size_t>(header.size() - nameAt, kNameSearch);
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(begin, 0, room));
  if (!zero) return std::string();
  size_t length = static_cast<size_t>(zero - begin);
  if (length < 4 || !startsWithNoCase(begin + length - 4, 4, ".arj")) return std::string();
  length -= 4;
  // Keep the last path component: some builds store the name as it was typed.
  size_t start = length;
  while (start > 0 && begin[start - 1] != '/' && begin[start - 1] != '\\') --start;
  return toUtf8(begin + start, length - start, CbrCharsets::instance().arjName);
}
}  // namespace

bool FileModuleArj::check(const uint8_t* data, size_t length) {
  return length > kFileTypeAt && data[0] == kHeaderId[0] && data[1] == kHeaderId[1] && data[kFileTypeAt] == kMainHeaderType;
}

bool FileModuleArj::analyze(dt::Reader& reader, FoundFile& file) {
  return rejectOnBoundsFault([&] {
    ByteSource source(reader);
    uint8_t start[4];
    if (!source.read(0, start, sizeof start)) return false;
    const uint16_t mainSize = le16(ConstArray(start, 4), 2);
    if (mainSize < kMinHeader || mainSize > kMaxHeader) return false;
    std::vector<uint8_t> main(4 + size_t{mainSize});
    if (!source.read(0, main.data(), main.size())) return false;
    const ConstArray mainView(main.data(), static_cast<uint32_t>(main.size()));
    uint64_t pos = main.size() + kHeaderCrc;
    if (!skipExtendedHeaders(source, pos)) return false;
    const uint64_t firstLocal = pos;

    for (;;) {
      uint8_t head[4];
      if (!source.read(pos, head, sizeof head) || head[0] != kHeaderId[0] || head[1] != kHeaderId[1]) break;
      const uint16_t size = le16(ConstArray(head, 4), 2);
      if (size == 0) {
        pos += 4;
        break;
      }
      if (size < kMinHeader || size > kMaxHeader) break;
      uint8_t compressed[4];
      if (!source.read(pos + kCompressedSizeAt, compressed, 4)) break;
      uint64_t next = pos + 4 + size + kHeaderCrc;
      if (!skipExtendedHeaders(source, next)) break;
      next += le32(ConstArray(compressed, 4), 0);
      // Data running past the window makes the header as bad as a broken one.
      if (next > reader.size()) break;
      pos = next;
    }
    if (pos <= firstLocal || pos > reader.size()) return false;

    file.reset();
    file.size = pos;
    file.setType("arj");
    const std::string name = archiveName(mainView);
    if (!name.empty()) file.setName(name);
    const uint32_t stamp = le32(mainView, kArchiveTimeAt);
    const uint8_t host = mainView.u8(kHostOsAt);
    setTimeIfKnown(file, host == kHostUnix || host == kHostNext ? int64_t{stamp} : dosTime(stamp));
    return true;
  });
}

}  // namespace cbr
