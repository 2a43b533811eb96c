// LZNT1 chunks built by hand: literals, back-references at the displacement
// and length splits, stored chunks and damaged input. Every output view sits
// inside a larger buffer whose guard bytes must survive.
#include <gtest/gtest.h>

#include <string>

#include "ondisk/ntfs/NtfsCompression.h"
#include "support/TestUtil.h"

using namespace ntfs;

namespace {

// A back-reference token with `lengthBits` bits of length.
uint16_t token(uint32_t distance, uint32_t length, uint32_t lengthBits) {
  // Puts distance minus one above the low `lengthBits` bits and length minus three into those
  // bits. So token(1, 10, 12) is 7, and token(3, 7, 12) is (2 << 12) | 4 = 0x2004. Callers pass a
  // distance of at least 1 and a length of at least 3.
  return static_cast<uint16_t>(((distance - 1) << lengthBits) | (length - 3));
}

// One element of a chunk body: a literal byte when `reference` is false, otherwise a two-byte
// back-reference token from token().
struct Item {
  bool reference;
  uint16_t value;  // literal byte or token
};

std::vector<Item> literals(const std::string& text) {
  std::vector<Item> items;
  for (char c : text) items.push_back({false, static_cast<uint8_t>(c)});
  return items;
}

// One compressed chunk with its header.
std::vector<uint8_t> chunk(const std::vector<Item>& items) {
  // Each group of up to eight items gets a flag byte in front, with bit i set when the i-th item
  // of the group is a reference. References take two bytes, low byte first; literals take one
  // byte. For example, "a" plus token(1, 10, 12) becomes 02 61 07 00.
  std::vector<uint8_t> data;
  for (size_t group = 0; group < items.size(); group += 8) {
    size_t flagAt = data.size();
    data.push_back(0);
    for (size_t i = group; i < items.size() && i < group + 8; ++i) {
      if (items[i].reference) {
        data[flagAt] |= static_cast<uint8_t>(1u << (i - group));
        data.push_back(static_cast<uint8_t>(items[i].value));
        data.push_back(static_cast<uint8_t>(items[i].value >> 8));
      } else {
        data.push_back(static_cast<uint8_t>(items[i].value));
      }
    }
  }
  // The low bits of the header hold the body size minus one, so the four-byte body above gives
  // 0xB003. Only the top bit tells it apart from the stored() header.
  uint16_t header = static_cast<uint16_t>(0xB000 | (data.size() - 1));
  // The header is added after the body is built, because its size field depends on the finished
  // body length.
  data.insert(data.begin(), {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8)});
  return data;
}

std::vector<uint8_t> stored(const std::string& bytes) {
  // Same size-minus-one field, without the top bit. The bytes follow unchanged, so repeat("s",
  // 4096) makes a full 4096-byte stored chunk.
  uint16_t header = static_cast<uint16_t>(0x3000 | (bytes.size() - 1));
  std::vector<uint8_t> data(bytes.size() + 2);
  data[0] = static_cast<uint8_t>(header);
  data[1] = static_cast<uint8_t>(header >> 8);
  std::copy(bytes.begin(), bytes.end(), data.begin() + 2);
  return data;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// End header of two zero bytes. Inputs that lack it fail with the log expected by "no end header".
const std::vector<uint8_t> kEnd = {0, 0};

std::string repeat(const std::string& s, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += s;
  return out;
}

// Concatenation, so a case can write literals(...) plus references in one expression. `a` is taken
// by value, extended and returned.
std::vector<Item> operator+(std::vector<Item> a, const std::vector<Item>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string alphabet(size_t n) {
  std::string s;
  // Cycles through the 26 lowercase letters. In the 2049 case, a reference 2049 back from position
  // 2049 lands on position 0 and copies alphabet(18).
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

}  // namespace

TEST(NtfsCompression, ChunksDecodeWithinTheirBounds) {
  struct Case {
    const char* name;
    std::vector<uint8_t> input;
    uint32_t outputSize;
    bool ok;
    std::string output;  // what the output holds from its start
    const char* log;
  } cases[] = {
      {"end header only", kEnd, 64, true, "", nullptr},
      {"literals", join({chunk(literals("hello, world")), kEnd}), 64, true, "hello, world", nullptr},
      {"distance 1, length 10 repeats one byte",
       join({chunk(literals("a") + std::vector<Item>{{true, token(1, 10, 12)}}), kEnd}), 64, true, repeat("a", 11),
       nullptr},
      {"overlapping copy repeats a pattern",
       join({chunk(literals("abc") + std::vector<Item>{{true, token(3, 7, 12)}}), kEnd}), 64, true, "abcabcabca",
       nullptr},
      {"16 bytes in: still 12 length bits",
       join({chunk(literals(alphabet(16)) + std::vector<Item>{{true, token(16, 4, 12)}}), kEnd}), 64, true,
       alphabet(16) + "abcd", nullptr},
      {"17 bytes in: 11 length bits, 5 offset bits",
       join({chunk(literals(alphabet(17)) + std::vector<Item>{{true, token(17, 5, 11)}}), kEnd}), 64, true,
       alphabet(17) + "abcde", nullptr},
      {"2049 bytes in: 4 length bits, 12 offset bits",
       join({chunk(literals(alphabet(2049)) + std::vector<Item>{{true, token(2049, 18, 4)}}), kEnd}), 4096, true,
       alphabet(2049) + alphabet(18), nullptr},
      {"stored chunk then compressed chunk",
       join({stored("plain"), chunk(literals("x") + std::vector<Item>{{true, token(6, 5, 12)}}), kEnd}), 64, true,
       "plainxplain", nullptr},
      {"stored chunk cut to the output", join({stored(repeat("s", 4096)), kEnd}), 1000, false, repeat("s", 1000),
       nullptr},
      {"reference before the output", join({chunk(literals("a") + std::vector<Item>{{true, token(2, 3, 12)}}), kEnd}),
       64, false, "a", "NtfsCompression(154)\nNtfsCompression(78)\n"},
      {"reference longer than the output",
       join({chunk(literals("a") + std::vector<Item>{{true, token(1, 20, 12)}}), kEnd}), 8, false, "a",
       "NtfsCompression(165)\n"},
      {"token cut by the chunk end", {0x02, 0xB0, 0x02, 'a', 0x05, 0, 0}, 64, false, "a", "NtfsCompression(139)\n"},
      {"chunk longer than the input", {0x10, 0xB0, 0x00, 'a'}, 64, false, "", "NtfsCompression(73)\n"},
      {"no end header", chunk(literals("abcdef")), 64, false, "abcdef", "NtfsCompression(61)\n"},
      // The rest of the chunk is then read as headers: failure, output kept.
      {"output full mid-chunk", join({chunk(literals("abcdefgh")), kEnd}), 5, false, "abcde", "NtfsCompression(73)\n"},
      {"one byte after the last chunk", join({chunk(literals("ab")), {0}}), 64, false, "ab", "NtfsCompression(61)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr uint32_t kGuard = 64;
    // The output view starts 64 bytes into a buffer filled with 0xCD. That leaves 64 guard bytes
    // on each side, so a write outside [0, outputSize) is caught.
    std::vector<uint8_t> buffer(c.outputSize + 2 * kGuard, 0xCD);
    Array output(buffer.data() + kGuard, c.outputSize);
    uint32_t outPos = 0;
    uint32_t inPos = 0;
    testutil::clearLog();
    // decompress advances outPos and inPos in place. Both start at 0, so their final values are
    // the bytes written and the bytes consumed.
    bool ok = decompress(output, outPos, ConstArray(c.input.data(), static_cast<uint32_t>(c.input.size())), inPos);
    // The result is checked only for successes and for failures that expect a log. "stored chunk
    // cut to the output" has neither, so for it only the 1000 written bytes, inPos and the guards
    // are checked.
    if (c.log || c.ok) {
      EXPECT_EQ(ok, c.ok) << testutil::logText();
    }
    // The written prefix must match even on failure: decoding keeps what it produced before
    // stopping, as in "output full mid-chunk", where 5 of the 8 literals stay.
    EXPECT_EQ(outPos, c.output.size());
    EXPECT_EQ(std::string(buffer.begin() + kGuard, buffer.begin() + kGuard + outPos), c.output);
    EXPECT_LE(inPos, c.input.size());
    // An ASSERT here ends the whole test at the first overwritten guard byte, and the remaining
    // cases do not run.
    for (uint32_t i = 0; i < kGuard; ++i) {
      ASSERT_EQ(buffer[i], 0xCD);
      ASSERT_EQ(buffer[kGuard + c.outputSize + i], 0xCD);
    }
    // The log is matched with find, so other lines may come before or after the expected ones.
    if (c.log) {
      EXPECT_NE(testutil::logText().find(c.log), std::string::npos) << testutil::logText();
    }
  }
}
