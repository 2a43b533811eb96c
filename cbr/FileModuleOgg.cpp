/*
 * Measures an Ogg file by walking its pages from the start, each read whole with its CRC checked,
 * until every stream that opened has sent its last page. readPage returns a page's flags, serial
 * and length and leaves its bytes in one shared buffer. analyze keeps the list of stream serials
 * and passes each stream's first packet to typeOfPacket to pick the type. Any page it cannot read
 * or place rejects the file.
 */
#include "cbr/FileModuleOgg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr size_t kPageHeader = 27;  // up to the segment count
constexpr size_t kCrcAt = 22;
constexpr uint8_t kContinued = 0x01;
constexpr uint8_t kFirst = 0x02;
constexpr uint8_t kLast = 0x04;
constexpr size_t kMaxStreams = 64;  // streams multiplexed in one file
// The largest page is the header, a full segment table and 255 segments of 255 bytes, so the
// reserved buffer never has to grow.
constexpr size_t kMaxPage = kPageHeader + 255 + 255 * 255;

// An MSB-first CRC table; pageCrc starts from zero and applies no final inversion.
struct CrcTable {
  uint32_t value[256];
  CrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t crc = i << 24;
      for (int b = 0; b < 8; ++b) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
      value[i] = crc;
    }
  }
};

uint32_t pageCrc(const uint8_t* page, size_t length) {
  static const CrcTable table;
  uint32_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    // The four stored CRC bytes count as zero, so the sum can be compared with them.
    const uint8_t byte = i >= kCrcAt && i < kCrcAt + 4 ? 0 : page[i];
    crc = crc << 8 ^ table.value[(crc >> 24) ^ byte];
  }
  return crc;
}

struct Page {
  uint8_t flags = 0;
  uint32_t serial = 0;
  size_t length = 0;
};

// One whole page at pos with its CRC checked; page keeps its bytes.
bool readPage(ByteSource& source, uint64_t pos, std::vector<uint8_t>& bytes, Page& page) {
  uint8_t head[kPageHeader];
  // Only the continued, first and last flag bits may be set, and the version byte must be zero.
  if (!source.read(pos, head, sizeof head) || std::memcmp(head, "OggS", 4) != 0 || head[4] != 0 ||
      (head[5] & ~(kContinued | kFirst | kLast)) != 0)
    return false;
  const size_t segments = head[26];
  bytes.assign(head, head + sizeof head);
  bytes.resize(kPageHeader + segments);
  if (!source.read(pos + kPageHeader, bytes.data() + kPageHeader, segments)) return false;
  size_t body = 0;
  // The body length is the sum of the lacing values; for example, segments 255, 255 and 10 give
  // 520 bytes.
  for (size_t i = 0; i < segments; ++i) body += bytes[kPageHeader + i];
  const size_t length = kPageHeader + segments + body;
  bytes.resize(length);
  if (!source.read(pos + kPageHeader + segments, bytes.data() + kPageHeader + segments, body)) return false;
  const ConstArray view(bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (pageCrc(bytes.data(), length) != le32(view, kCrcAt)) return false;
  page.flags = head[5];
  page.serial = le32(view, 14);
  page.length = length;
  return true;
}

// The codec that the first packet of a stream names; video outranks audio
// when a file carries both.
const char* typeOfPacket(const uint8_t* packet, size_t length) {
  auto starts = [&](const char* magic, size_t size) { return length >= size && std::memcmp(packet, magic, size) == 0; };
  if (starts("\x80theora", 7)) return "ogv";
  if (starts("\x01vorbis", 7)) return "ogg";
  if (starts("OpusHead", 8)) return "opus";
  if (starts("\x7F" "FLAC", 5)) return "oga";
  if (starts("Speex   ", 8)) return "spx";
  return nullptr;
}

struct Stream {
  uint32_t serial;
  bool ended;
};
}  // namespace

bool FileModuleOgg::check(const uint8_t* data, size_t length) {
  // Every file opens with the first page of a stream.
  return length >= kPageHeader && std::memcmp(data, "OggS", 4) == 0 && data[4] == 0 && (data[5] & kFirst) &&
         !(data[5] & kContinued);
}

bool FileModuleOgg::analyze(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  std::vector<uint8_t> bytes;
  bytes.reserve(kMaxPage);
  std::vector<Stream> streams;
  const char* type = nullptr;
  bool video = false;
  uint64_t pos = 0;
  // Every stream announces itself with its first page before any stream's
  // data pages; the file ends with the last page of the last stream to end.
  for (bool opening = true;;) {
    Page page;
    if (!readPage(source, pos, bytes, page)) return false;
    auto stream =
        std::find_if(streams.begin(), streams.end(), [&](const Stream& s) { return s.serial == page.serial; });
    if (page.flags & kFirst) {
      // A first page after any data page, a repeated serial or a 65th stream rejects the whole
      // file.
      if (!opening || stream != streams.end() || streams.size() == kMaxStreams) return false;
      const size_t segments = bytes[26];
      // The first packet starts right after the segment table.
      const char* codec = typeOfPacket(bytes.data() + kPageHeader + segments, page.length - kPageHeader - segments);
      if (codec && std::strcmp(codec, "ogv") == 0) video = true;
      if (!type) type = codec;
      streams.push_back({page.serial, false});
      // The iterator is taken again after push_back, which may have moved the vector's elements.
      stream = streams.end() - 1;
    } else {
      // A page for an unknown or already ended stream rejects the file, and the first data page
      // closes the opening run.
      if (stream == streams.end() || stream->ended) return false;
      opening = false;
    }
    pos += page.length;
    if (page.flags & kLast) {
      stream->ended = true;
      if (std::all_of(streams.begin(), streams.end(), [](const Stream& s) { return s.ended; })) break;
    }
  }
  file.reset();
  file.size = pos;
  // Any Theora stream makes it ogv; otherwise the first recognised codec names it, so Vorbis then
  // Opus gives ogg.
  file.setType(video ? "ogv" : type ? type : "ogg");
  return true;
}

}  // namespace cbr
