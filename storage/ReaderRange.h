#pragma once
// Windows onto a byte range of another reader. ReaderReader borrows its inner
// reader (it must not outlive it); ReaderRange shares it and keeps it alive.
#include "storage/Reader.h"

namespace dt {

class ReaderReader : public Reader {
 public:
  // The window starts as the whole inner reader.
  explicit ReaderReader(Reader& inner);
  // A length running past the inner end is clamped to it.
  bool setRange(uint64_t offset, uint64_t length);
  bool read(uint64_t offset, void* buffer, uint64_t length) override;
  uint64_t base() const { return base_; }

 private:
  Reader& inner_;
  uint64_t base_ = 0;
};

class ReaderRange : public Reader {
 public:
  // Refuses (and changes nothing) when the range does not lie inside inner.
  bool setRange(ReaderPtr inner, uint64_t offset, uint64_t length);
  bool read(uint64_t offset, void* buffer, uint64_t length) override;
  uint64_t base() const { return base_; }

 private:
  ReaderPtr inner_;
  uint64_t base_ = 0;
};

// offset + length <= limit without the sum wrapping round.
inline bool fitsWithin(uint64_t offset, uint64_t length, uint64_t limit) {
  return offset <= limit && length <= limit - offset;
}

}  // namespace dt
