#include "cbr/FileModuleGzip.h"

#define ZLIB_CONST
#include <zlib.h>

#include <glib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"
#include "cbr/StreamInput.h"

namespace cbr {

namespace {
constexpr uint8_t kMethodDeflate = 8;
constexpr uint8_t kHeaderCrcFlag = 0x02;
constexpr uint8_t kExtraFlag = 0x04;
constexpr uint8_t kNameFlag = 0x08;
constexpr uint8_t kCommentFlag = 0x10;
constexpr uint8_t kReservedFlags = 0xE0;
constexpr uint64_t kFixedHeader = 10;
constexpr uint64_t kTrailer = 8;
// gzip stores a bare file name; anything longer than a path is not one.
constexpr uint64_t kLongestName = 4096;
constexpr uint64_t kLongestComment = 65536;
// Operating systems the format lists, and "unknown".
constexpr uint8_t kLastKnownSystem = 13;
constexpr uint8_t kUnknownSystem = 255;

bool headerStart(const uint8_t* h) {
  return h[0] == 0x1F && h[1] == 0x8B && h[2] == kMethodDeflate && (h[3] & kReservedFlags) == 0 &&
         (h[9] <= kLastKnownSystem || h[9] == kUnknownSystem);
}

struct Member {
  uint64_t end = 0;
  std::string name;  // Latin-1, as stored
  uint32_t time = 0;
};

// The zero-terminated field at pos; pos moves past the terminator.
bool terminated(ByteSource& source, uint64_t& pos, uint64_t longest, std::string* text) {
  for (uint64_t i = 0; i <= longest; ++i) {
    uint8_t c = 0;
    if (!source.byte(pos + i, c)) return false;
    if (c == 0) {
      pos += i + 1;
      return true;
    }
    if (text) text->push_back(static_cast<char>(c));
  }
  return false;
}

// CRC-32 of the window's bytes [0, length), for the header's own check value.
bool crcOf(ByteSource& source, uint64_t from, uint64_t length, uLong& crc) {
  crc = crc32(0L, Z_NULL, 0);
  uint8_t piece[4096];
  while (length > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof piece, length));
    if (!source.read(from, piece, n)) return false;
    crc = crc32(crc, piece, static_cast<uInt>(n));
    from += n;
    length -= n;
  }
  return true;
}

// Where the compressed data of the member at start begins.
bool parseHeader(ByteSource& source, uint64_t start, Member& member, uint64_t& dataStart) {
  uint8_t h[kFixedHeader];
  if (!source.read(start, h, sizeof h) || !headerStart(h)) return false;
  const uint8_t flags = h[3];
  member.time = static_cast<uint32_t>(le32(ConstArray(h, sizeof h), 4));
  uint64_t pos = start + kFixedHeader;
  if (flags & kExtraFlag) {
    uint8_t length[2];
    if (!source.read(pos, length, 2)) return false;
    pos += 2 + uint64_t{le16(ConstArray(length, 2), 0)};
  }
  if ((flags & kNameFlag) && !terminated(source, pos, kLongestName, &member.name)) return false;
  if ((flags & kCommentFlag) && !terminated(source, pos, kLongestComment, nullptr)) return false;
  if (flags & kHeaderCrcFlag) {
    uint8_t stored[2];
    uLong crc = 0;
    if (!source.read(pos, stored, 2) || !crcOf(source, start, pos - start, crc)) return false;
    if (le16(ConstArray(stored, 2), 0) != (crc & 0xFFFF)) return false;
    pos += 2;
  }
  dataStart = pos;
  return true;
}

class Inflater {
 public:
  Inflater() { ok_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool ok() const { return ok_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

// Decodes the member at start to find the end of its deflate data, and checks
// its trailer against what it decoded to.
bool measureMember(ByteSource& source, StreamInput& input, uint64_t start, OutputBudget& budget, Member& member) {
  uint64_t dataStart = 0;
  if (!parseHeader(source, start, member, dataStart)) return false;
  Inflater inflater;
  if (!inflater.ok()) return false;
  z_stream& z = inflater.stream();
  input.seek(dataStart);
  std::vector<uint8_t> out(kDecodeBuffer);
  uLong crc = crc32(0L, Z_NULL, 0);
  uint32_t length = 0;
  for (;;) {
    if (!input.fill()) return false;
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(input.available());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    const size_t taken = input.available() - z.avail_in;
    input.consume(taken);
    const size_t produced = out.size() - z.avail_out;
    // Room for both and neither used: calling again would loop forever.
    if (taken == 0 && produced == 0 && status != Z_STREAM_END) return false;
    crc = crc32(crc, out.data(), static_cast<uInt>(produced));
    length += static_cast<uint32_t>(produced);  // the trailer keeps the length modulo 2^32
    if (!budget.spend(produced, input.position())) return false;
    if (status == Z_STREAM_END) break;
    if (status != Z_OK && status != Z_BUF_ERROR) return false;
  }
  uint8_t trailer[kTrailer];
  if (!source.read(input.position(), trailer, sizeof trailer)) return false;
  const ConstArray view(trailer, sizeof trailer);
  if (le32(view, 0) != static_cast<uint32_t>(crc) || le32(view, 4) != length) return false;
  member.end = input.position() + kTrailer;
  return true;
}

// The stored name is the compressed file's original name; the file found is
// that file compressed, as gzip would have named it. The format says Latin-1,
// but gzip stores the name's bytes as the system spelled them: UTF-8 on Linux.
std::string foundName(const std::string& stored) {
  const size_t slash = stored.find_last_of("/\\");
  const std::string base = slash == std::string::npos ? stored : stored.substr(slash + 1);
  const bool utf8 = g_utf8_validate(base.data(), static_cast<gssize>(base.size()), nullptr);
  const std::string name = toUtf8(base.data(), base.size(), utf8 ? "UTF-8" : "ISO-8859-1");
  return name.empty() ? name : name + ".gz";
}
}  // namespace

bool FileModuleGzip::check(const uint8_t* data, size_t length) {
  return length >= kFixedHeader && headerStart(data);
}

bool FileModuleGzip::analyze(dt::Reader& reader, FoundFile& file) {
  return rejectOnBoundsFault([&] {
    ByteSource source(reader);
    StreamInput input(reader, 0);
    OutputBudget budget;
    Member first;
    if (!measureMember(source, input, 0, budget, first)) return false;
    // Members written one after the other (gzip -c a >x; gzip -c b >>x) are one
    // file; a following member that does not decode whole is not part of it.
    uint64_t end = first.end;
    for (;;) {
      Member next;
      if (!measureMember(source, input, end, budget, next)) break;
      end = next.end;
    }
    file.reset();
    file.size = end;
    file.setType("gz");
    const std::string name = foundName(first.name);
    if (!name.empty()) file.setName(name);
    if (first.time != 0) file.setTime(first.time);
    return true;
  });
}

}  // namespace cbr
