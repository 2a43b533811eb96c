/*
 * Decodes LZNT1 data into a caller-bounded output buffer. decompress walks the chunk headers: a
 * zero header ends the data, a stored chunk is copied as is, and a compressed chunk goes to
 * decompressChunk. decompressChunk reads one flag byte per eight tokens; a clear bit copies one
 * literal byte, and a set bit hands a two-byte token to backReference. backReference splits that
 * token with lengthBits, which depends on how much this chunk has already produced. Range errors
 * from the Array accessors become a false result plus a debug-log line, and both positions keep
 * the progress made so far.
 */
#include "ondisk/ntfs/NtfsCompression.h"

#include <algorithm>
#include <stdexcept>

#include "main/DebugLog.h"

namespace ntfs {

namespace {

constexpr uint16_t kChunkSizeMask = 0x0FFF;
constexpr uint16_t kChunkCompressed = 0x8000;
constexpr uint32_t kChunkHeaderSize = 2;
constexpr uint32_t kTokenSize = 2;
constexpr uint32_t kMinMatch = 3;

void fail(const char* text) { DebugLog() << text << '\n'; }

// Bits of a back-reference token that hold the length: the further into the
// chunk, the more bits the displacement needs.
uint32_t lengthBits(uint32_t produced) {
  uint32_t bits = 12;
  for (uint32_t edge = 16; edge <= 2048; edge <<= 1)
    if (edge < produced) --bits;
  return bits;
}

// Returns 1 when the chunk is done, 0 to go on, -1 on failure.
int backReference(Array output, uint32_t& outPos, uint32_t start, ConstArray chunk, uint32_t& consumed) {
  // Widened to 64 bits so the sum cannot wrap before it is compared.
  if (uint64_t{consumed} + kTokenSize > chunk.size()) {
    fail("NtfsCompression(139)");
    return -1;
  }
  uint16_t token = chunk.u16(consumed);
  consumed += kTokenSize;
  uint32_t bits = lengthBits(outPos - start);
  // The distance is checked against everything already in the output, so it may reach into bytes
  // written by earlier chunks.
  uint32_t distance = (uint32_t{token} >> bits) + 1;
  if (distance > outPos) {
    fail("NtfsCompression(154)");
    return -1;
  }
  // Example with 12 length bits: token 0x1005 gives distance (0x1005 >> 12) + 1 = 2 and length 5 +
  // 3 = 8.
  uint32_t length = (token & ((1u << bits) - 1)) + kMinMatch;
  if (length > output.size() - outPos) {
    fail("NtfsCompression(165)");
    return -1;
  }
  // Byte by byte: an overlapping copy repeats the pattern.
  for (uint32_t i = 0; i < length; ++i, ++outPos) output.setU8(outPos, output.u8(outPos - distance));
  return 0;
}

}  // namespace

bool decompressChunk(Array output, uint32_t& outPos, ConstArray chunk, uint32_t& consumed) {
  const uint32_t start = outPos;
  consumed = 0;
  try {
    for (;;) {
      if (chunk.size() < consumed + 1) {
        fail("NtfsCompression(123)");
        return false;
      }
      uint8_t flags = chunk.u8(consumed++);
      // Stops early once the output view is full, even in the middle of a flag group.
      for (uint32_t bit = 0; bit < 8 && outPos < output.size(); ++bit) {
        if ((flags >> bit & 1) == 0) {
          if (consumed >= chunk.size()) return true;
          output.setU8(outPos++, chunk.u8(consumed++));
        } else if (backReference(output, outPos, start, chunk, consumed) < 0) {
          return false;
        }
        // A chunk whose bytes are used up exactly ends here, whatever flag bits remain.
        if (consumed >= chunk.size()) return true;
      }
      // A full output also ends the chunk, even with chunk bytes left over.
      if (outPos >= output.size()) return true;
    }
  } catch (const std::out_of_range&) {
    fail("NtfsCompression(188)");
    return false;
  }
}

bool decompress(Array output, uint32_t& outPos, ConstArray input, uint32_t& inPos) {
  try {
    // An end header in the last two bytes still counts: compressed data that
    // exactly fills its clusters ends there.
    while (uint64_t{inPos} + kChunkHeaderSize <= input.size()) {
      uint16_t header = input.u16(inPos);
      inPos += kChunkHeaderSize;
      if (header == 0) return true;
      // The low 12 bits hold the length minus one. Example: header 0xB3FF has bit 15 set, so the
      // chunk is compressed and its length is 0x3FF + 1 = 1024.
      uint32_t length = (header & kChunkSizeMask) + 1u;
      if (uint64_t{inPos} + length > input.size()) {
        fail("NtfsCompression(73)");
        return false;
      }
      if (header & kChunkCompressed) {
        uint32_t consumed = 0;
        bool ok = decompressChunk(output, outPos, input.sub(inPos, length), consumed);
        // inPos is advanced before ok is tested, so on failure it still shows how far the chunk
        // was read.
        inPos += consumed;
        if (!ok) {
          fail("NtfsCompression(78)");
          return false;
        }
      } else {
        // A stored chunk is cut to the room left in the output; the inner min keeps the
        // subtraction from wrapping when outPos is already past the end.
        uint32_t n = std::min(length, output.size() - std::min(outPos, output.size()));
        ConstArray stored = input.sub(inPos, n);
        output.copyFrom(outPos, stored.data(), n);
        inPos += n;
        outPos += n;
      }
    }
    // The input ran out before any end header.
    fail("NtfsCompression(61)");
    return false;
  } catch (const std::out_of_range&) {
    fail("NtfsCompression(95)");
    return false;
  }
}

}  // namespace ntfs
