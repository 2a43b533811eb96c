/*
 * Gives bounded, cached reads of a candidate and a chunked search for a byte string. read and view
 * check the range against size(), then serve it from chunk_ when it lies wholly inside, or reload
 * chunk_ starting at the requested offset; read sends anything longer than kChunk straight to the
 * reader. PieceScan walks a window in pieces that repeat the previous piece's tail, and findBytes
 * relies on that tail to find a needle split across two reads.
 */
#include "cbr/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace cbr {

bool ByteSource::load(uint64_t offset, size_t least) {
  if (offset > size() || least > size() - offset) return false;
  // E.g. size 100000, offset 90000, least 8: loads the 10000 bytes left rather than a full kChunk.
  const size_t length = static_cast<size_t>(std::min<uint64_t>(std::max(kChunk, least), size() - offset));
  chunk_.resize(length);
  if (!reader_.read(offset, chunk_.data(), length)) {
    // An empty chunk_ fails every later cache test of a non-empty range, so no stale bytes are
    // served.
    chunk_.clear();
    return false;
  }
  chunkStart_ = offset;
  return true;
}

bool ByteSource::read(uint64_t offset, void* out, size_t length) {
  if (offset > size() || length > size() - offset) return false;
  if (length == 0) return true;  // an empty name or extra field: nothing to copy, and maybe no buffer
  if (length > kChunk) return reader_.read(offset, out, length);
  const bool cached = offset >= chunkStart_ && offset - chunkStart_ + length <= chunk_.size();
  if (!cached && !load(offset, length)) return false;
  std::memcpy(out, chunk_.data() + (offset - chunkStart_), length);
  return true;
}

bool ByteSource::view(uint64_t offset, size_t length, ConstArray& out) {
  if (length > kChunk || offset > size() || length > size() - offset) return false;
  const bool cached = offset >= chunkStart_ && offset - chunkStart_ + length <= chunk_.size();
  if (!cached && !load(offset, length)) return false;
  out = ConstArray(chunk_.data() + (offset - chunkStart_), static_cast<uint32_t>(length));
  return true;
}

PieceScan::PieceScan(dt::Reader& reader, uint64_t from, uint64_t limit, size_t piece, size_t overlap)
    : reader_(reader), next_(from), limit_(std::min(limit, reader.size())), piece_(piece), overlap_(overlap) {}

bool PieceScan::next() {
  if (failed_ || next_ >= limit_) return false;
  size_t keep = 0;
  if (started_ && overlap_ > 0 && length_ > 0) {
    // E.g. overlap 3: the last 3 bytes move to the front and position_ becomes next_ - 3.
    keep = std::min(overlap_, length_);
    std::memmove(buffer_.data(), buffer_.data() + length_ - keep, keep);
  }
  const size_t fresh = static_cast<size_t>(std::min<uint64_t>(piece_, limit_ - next_));
  buffer_.resize(keep + fresh);
  if (!reader_.read(next_, buffer_.data() + keep, fresh)) {
    failed_ = true;
    return false;
  }
  position_ = next_ - keep;
  length_ = keep + fresh;
  next_ += fresh;
  started_ = true;
  return true;
}

uint64_t findBytes(dt::Reader& reader, uint64_t from, uint64_t limit, const void* needle, size_t needleLength,
                   size_t piece) {
  if (needleLength == 0) return ~0ull;
  // The kept tail is one byte shorter than the needle, so no whole match fits in it and none is
  // reported twice.
  PieceScan scan(reader, from, limit, piece, needleLength - 1);
  const uint8_t* first = static_cast<const uint8_t*>(needle);
  while (scan.next()) {
    const uint8_t* begin = scan.data();
    const uint8_t* end = begin + scan.length();
    for (const uint8_t* p = begin; end - p >= static_cast<ptrdiff_t>(needleLength); ++p) {
      p = static_cast<const uint8_t*>(std::memchr(p, first[0], static_cast<size_t>(end - p)));
      if (!p || end - p < static_cast<ptrdiff_t>(needleLength)) break;
      if (std::memcmp(p, needle, needleLength) == 0) return scan.position() + static_cast<uint64_t>(p - begin);
    }
  }
  // A failed read also ends here, looking the same as no match.
  return ~0ull;
}

}  // namespace cbr
