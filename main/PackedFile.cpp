// The packed file image: two copies of the uncompressed length (u32 LE), then a
// zlib stream at level 9, the whole image scrambled by xor with the next byte.
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "main/ConfigFile.h"
#include "main/DebugLog.h"

namespace {

constexpr size_t kHeaderSize = 8;
// Deflate cannot expand data by more than this factor (a 258-byte match in
// about two bits); a declared length beyond it cannot be true.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 1024;

void putU32(std::string& image, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t getU32(const std::string& image, size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(image[offset + i]);
  return value;
}

// Each byte becomes itself xor its (still plain) successor; the last byte stays.
void scramble(std::string& image) {
  for (size_t i = 0; i + 1 < image.size(); ++i) image[i] = static_cast<char>(image[i] ^ image[i + 1]);
}

// Walks backwards so that each successor is already restored when it is used.
void unscramble(std::string& image) {
  for (size_t i = image.size() - 1; i-- > 0;) image[i] = static_cast<char>(image[i] ^ image[i + 1]);
}

}  // namespace

bool packBytes(const std::string& bytes, std::string& image) {
  // Both length fields are 32 bits wide: a larger payload cannot be described.
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
    DebugLog() << "PackedFile(45): data too large " << bytes.size() << '\n';
    return false;
  }
  const uLong length = static_cast<uLong>(bytes.size());
  // The historical area (L + L/1000 + 20) or zlib's own guarantee, whichever is larger,
  // so that level 9 never runs out of room on any input.
  uLongf area = std::max<uLong>(length + length / 1000 + 20, compressBound(length));
  std::string out(kHeaderSize + area, '\0');
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data() + kHeaderSize), &area,
                           reinterpret_cast<const Bytef*>(bytes.data()), length, 9);
  if (rc != Z_OK) {
    DebugLog() << "PackedFile(56): compress " << rc << '\n';
    return false;
  }
  out.resize(kHeaderSize + area);
  putU32(out, 0, static_cast<uint32_t>(length));
  putU32(out, 4, static_cast<uint32_t>(length));
  scramble(out);
  image = std::move(out);
  return true;
}

bool unpackBytes(const std::string& image, std::string& bytes) {
  if (image.size() <= kHeaderSize) {
    DebugLog() << "PackedFile(69): too short " << image.size() << '\n';
    return false;
  }
  std::string plain = image;
  unscramble(plain);
  const uint32_t length = getU32(plain, 0);
  if (length != getU32(plain, 4)) {
    DebugLog() << "PackedFile(76): length fields differ " << length << ' ' << getU32(plain, 4) << '\n';
    return false;
  }
  const uint64_t compressed = plain.size() - kHeaderSize;
  if (length > compressed * kMaxInflateRatio + kInflateSlack) {
    DebugLog() << "PackedFile(81): declared length " << length << " impossible for " << compressed << '\n';
    return false;
  }
  std::string out(length, '\0');
  uLongf produced = length;
  // A zero-size destination has no valid pointer in an empty string for zlib to check against.
  Bytef spare = 0;
  Bytef* dest = length ? reinterpret_cast<Bytef*>(out.data()) : &spare;
  const int rc = uncompress(dest, &produced, reinterpret_cast<const Bytef*>(plain.data() + kHeaderSize),
                            static_cast<uLong>(compressed));
  if (rc != Z_OK || produced != length) {
    DebugLog() << "PackedFile(92): uncompress " << rc << ' ' << produced << '\n';
    return false;
  }
  bytes = std::move(out);
  return true;
}

bool writePackedFile(const std::string& path, const std::string& bytes) {
  std::string image;
  if (!packBytes(bytes, image)) return false;
  if (writeWholeFile(path, image)) return true;
  DebugLog() << "PackedFile(103): cannot write " << path << '\n';
  return false;
}

bool replacePackedFile(const std::string& path, const std::string& bytes) {
  std::string image;
  if (!packBytes(bytes, image)) return false;
  if (replaceFile(path, image)) return true;
  DebugLog() << "PackedFile(105): cannot write " << path << '\n';
  return false;
}

bool readPackedRegularFile(const std::string& path, uint64_t maxBytes, std::string& bytes, ReadProblem& problem) {
  std::string image;
  if (!readRegularFile(path, maxBytes, image, problem)) {
    const int error = errno;
    DebugLog() << "PackedFile(112): cannot read " << path << '\n';
    errno = error;
    return false;
  }
  return unpackBytes(image, bytes);
}

bool readPackedFile(const std::string& path, std::string& bytes) {
  std::string image;
  if (!readWholeFile(path, image)) {
    DebugLog() << "PackedFile(110): cannot read " << path << '\n';
    return false;
  }
  return unpackBytes(image, bytes);
}
