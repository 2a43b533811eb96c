#pragma once
// Buffered access to a candidate through the scan's reader. Walkers that read a
// few bytes per structure (GIF blocks, MP3 frames, RAR and ARJ headers) go
// through one read per chunk instead of one per structure. Reads are checked
// against the window first, so a walk that runs off the end is a false result
// and never a logged read error.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "main/Array.h"
#include "storage/Reader.h"

namespace cbr {

class ByteSource {
 public:
  static constexpr size_t kChunk = 65536;

  explicit ByteSource(dt::Reader& reader) : reader_(reader) {}

  uint64_t size() const { return reader_.size(); }
  dt::Reader& reader() { return reader_; }
  // Exactly length bytes at offset, or false.
  bool read(uint64_t offset, void* out, size_t length);
  bool byte(uint64_t offset, uint8_t& value) { return read(offset, &value, 1); }
  // length bytes at offset as a bounds-checked view that stays valid until the
  // next call; length at most kChunk.
  bool view(uint64_t offset, size_t length, ConstArray& out);

 private:
  bool load(uint64_t offset, size_t least);

  dt::Reader& reader_;
  std::vector<uint8_t> chunk_;
  uint64_t chunkStart_ = 0;
};

// Walks the window from `from` to `limit` in pieces of `piece` bytes, each
// piece beginning with the last `overlap` bytes of the one before, so that a
// pattern of up to overlap + 1 bytes split between two pieces is still seen.
class PieceScan {
 public:
  PieceScan(dt::Reader& reader, uint64_t from, uint64_t limit, size_t piece, size_t overlap);
  // Reads the next piece; false at the limit or on a failed read.
  bool next();
  const uint8_t* data() const { return buffer_.data(); }
  size_t length() const { return length_; }
  // Window offset of data()[0].
  uint64_t position() const { return position_; }
  bool failed() const { return failed_; }

 private:
  dt::Reader& reader_;
  uint64_t next_;
  uint64_t limit_;
  size_t piece_;
  size_t overlap_;
  std::vector<uint8_t> buffer_;
  size_t length_ = 0;
  uint64_t position_ = 0;
  bool started_ = false;
  bool failed_ = false;
};

// First offset in [from, limit) where needle starts, or ~0 when absent or a read failed.
uint64_t findBytes(dt::Reader& reader, uint64_t from, uint64_t limit, const void* needle, size_t needleLength,
                   size_t piece);

}  // namespace cbr
