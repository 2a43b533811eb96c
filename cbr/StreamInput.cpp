/*
 * Holds one chunk of at most kChunk bytes of the window: fill reads the next chunk only once the
 * held one is taken, and seek reuses it when it holds the new position.
 */
#include "cbr/StreamInput.h"

#include <algorithm>

namespace cbr {

bool StreamInput::fill() {
  if (used_ < length_) return true;
  if (next_ >= reader_.size()) return false;
  const size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, reader_.size() - next_));
  buffer_.resize(kChunk);
  if (!reader_.read(next_, buffer_.data(), length)) {
    length_ = used_ = 0;
    start_ = next_;
    return false;
  }
  start_ = next_;
  next_ += length;
  length_ = length;
  used_ = 0;
  return true;
}

void StreamInput::seek(uint64_t position) {
  // A position equal to the chunk's end is accepted too; nothing is then available, and fill reads
  // on from next_.
  if (position >= start_ && position - start_ <= length_) {
    used_ = static_cast<size_t>(position - start_);
    return;
  }
  start_ = next_ = position;
  length_ = used_ = 0;
}

}  // namespace cbr
