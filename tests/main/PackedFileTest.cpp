#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "main/ConfigFile.h"
#include "support/TestUtil.h"

namespace {

// The scramble written out independently of the engine: each byte xor the
// plain byte after it, the last byte unchanged.
std::string scrambled(const std::string& plain) {
  std::string out = plain;
  for (size_t i = 0; i + 1 < plain.size(); ++i) out[i] = static_cast<char>(plain[i] ^ plain[i + 1]);
  return out;
}

std::string unscrambled(const std::string& image) {
  std::string out = image;
  for (size_t i = out.size() - 1; i-- > 0;) out[i] = static_cast<char>(out[i] ^ out[i + 1]);
  return out;
}

std::string u32le(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

std::string logLines(size_t bytes) {
  std::string text;
  std::mt19937 rng(7);
  while (text.size() < bytes) {
    text += "ReaderFile(31): /dev/sdb " + std::to_string(rng() % 100000) + " sectors read\n";
  }
  text.resize(bytes);
  return text;
}

std::string randomBytes(size_t bytes) {
  std::mt19937 rng(11);
  std::string out(bytes, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

TEST(PackedFile, EmptyPayloadImage) {
  // zlib at level 9: header 78 DA, one final fixed block holding only the end
  // code (03 00), then the Adler-32 of nothing (1).
  const std::string emptyStream("\x78\xDA\x03\x00\x00\x00\x00\x01", 8);
  Bytef area[64];
  uLongf areaSize = sizeof area;
  ASSERT_EQ(compress2(area, &areaSize, reinterpret_cast<const Bytef*>(""), 0, 9), Z_OK);
  ASSERT_EQ(std::string(reinterpret_cast<char*>(area), areaSize), emptyStream);

  std::string image;
  ASSERT_TRUE(packBytes("", image));
  EXPECT_EQ(image, scrambled(u32le(0) + u32le(0) + emptyStream));
  std::string back = "sentinel";
  ASSERT_TRUE(unpackBytes(image, back));
  EXPECT_EQ(back, "");
}

TEST(PackedFile, RoundTrips) {
  testutil::TempDir dir;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"one byte", "x"},
      {"incompressible", randomBytes(300000)},
      {"log text", logLines(1 << 20)},
      // Zeros come closest to deflate's expansion limit; the length bound must still admit them.
      {"zeros", std::string(32u << 20, '\0')},
  };
  for (const auto& [name, payload] : cases) {
    SCOPED_TRACE(name);
    std::string image;
    ASSERT_TRUE(packBytes(payload, image));
    const std::string plain = unscrambled(image);
    EXPECT_EQ(plain.substr(0, 8), u32le(static_cast<uint32_t>(payload.size())) + u32le(static_cast<uint32_t>(payload.size())));
    ASSERT_TRUE(writePackedFile(dir.file("Scan.bin"), payload));
    std::string back;
    ASSERT_TRUE(readPackedFile(dir.file("Scan.bin"), back));
    EXPECT_TRUE(back == payload);
  }
}

// Rewrites the header of a valid image (unscrambled), keeping the zlib stream.
std::string withLengths(const std::string& image, uint32_t first, uint32_t second) {
  std::string plain = unscrambled(image);
  plain.replace(0, 8, u32le(first) + u32le(second));
  return scrambled(plain);
}

TEST(PackedFile, RefusesDamagedImages) {
  const std::string payload = logLines(5000);
  std::string image;
  ASSERT_TRUE(packBytes(payload, image));
  // A changed scrambled byte also changes every plain byte before it, header
  // included; damage the stream alone through the plain image.
  std::string plain = unscrambled(image);
  plain[8 + (plain.size() - 8) / 2] ^= 0x40;
  const std::string flipped = scrambled(plain);
  const uint32_t n = static_cast<uint32_t>(payload.size());
  const std::vector<std::tuple<const char*, std::string, std::string>> cases = {
      {"nothing", "", "PackedFile(69)"},
      {"header only", image.substr(0, 8), "PackedFile(69)"},
      {"length fields differ", withLengths(image, n, n + 1), "PackedFile(76)"},
      {"declared length beyond any expansion", withLengths(image, 0xFFFFFFFFu, 0xFFFFFFFFu), "PackedFile(81)"},
      {"declared length too short", withLengths(image, n - 1, n - 1), "PackedFile(92)"},
      {"declared length too long", withLengths(image, n + 1, n + 1), "PackedFile(92)"},
      // Cutting the scrambled image shifts the whole header too, so any of the checks may catch it.
      {"truncated", image.substr(0, image.size() - 3), "PackedFile("},
      {"corrupt stream", flipped, "PackedFile(92)"},
  };
  for (const auto& [name, bad, logPrefix] : cases) {
    SCOPED_TRACE(name);
    testutil::clearLog();
    std::string out = "untouched";
    EXPECT_FALSE(unpackBytes(bad, out));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(testutil::logText().rfind(logPrefix, 0), 0u) << testutil::logText();
  }
  testutil::TempDir dir;
  std::string out;
  EXPECT_FALSE(readPackedFile(dir.file("absent"), out));
  EXPECT_FALSE(writePackedFile(dir.file("no/dir/tvx.dbg"), payload));
}

}  // namespace
