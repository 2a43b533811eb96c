#pragma once
// What the modules that measure a compressed stream by decoding it share: the
// candidate's bytes handed to the decoder one chunk at a time, so memory stays
// fixed whatever the stream's length, and a budget on what the decoder may
// produce for the bytes it took.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/Reader.h"

namespace cbr {

class StreamInput {
 public:
  static constexpr size_t kChunk = 65536;

  // start: window offset of the stream's first byte.
  StreamInput(dt::Reader& reader, uint64_t start) : reader_(reader), next_(start), start_(start) {}

  // Makes sure some bytes are held; false at the window's end or on a failed read.
  bool fill();
  const uint8_t* data() const { return buffer_.data() + used_; }
  size_t available() const { return length_ - used_; }
  // The decoder took n of the bytes held.
  void consume(size_t n) { used_ += n; }
  // Window offset of the first byte not yet taken.
  uint64_t position() const { return start_ + used_; }
  // Goes on at another window offset; the chunk held serves again when it
  // holds that offset, so the next stream of a run costs no second read.
  void seek(uint64_t position);

 private:
  dt::Reader& reader_;
  std::vector<uint8_t> buffer_;
  uint64_t next_;
  uint64_t start_;
  size_t length_ = 0;
  size_t used_ = 0;
};

// A few bytes of hostile input can decode to gigabytes (long runs in a bzip2
// block, repeated zstd blocks), and decoding takes time by what it produces.
// A stream may produce a floor plus a large multiple of what it consumed: more
// than any real data set compresses to, short of a disk image of zeros.
class OutputBudget {
 public:
  static constexpr uint64_t kFloor = 32ull << 20;
  static constexpr uint64_t kPerInputByte = 16384;

  // Counts produced bytes; false once the total passes what consumed input bytes allow.
  bool spend(uint64_t produced, uint64_t consumed) {
    total_ += produced;
    return total_ <= kFloor + kPerInputByte * consumed;
  }

 private:
  uint64_t total_ = 0;
};

// Scratch space the decoders write into and nobody reads.
inline constexpr size_t kDecodeBuffer = 65536;

}  // namespace cbr
