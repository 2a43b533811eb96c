/*
 * Presents a byte window onto another reader: each read is checked against the window's size,
 * moved by base_, and handed to the inner reader, and any failure is logged and returns false.
 * ReaderReader clamps a range that runs past the inner end, while ReaderRange refuses any range
 * that does not fit.
 */
#include "storage/ReaderRange.h"

#include <algorithm>

#include "main/DebugLog.h"

namespace dt {

ReaderReader::ReaderReader(Reader& inner) : inner_(inner) { setSize(inner_.size()); }

bool ReaderReader::setRange(uint64_t offset, uint64_t length) {
  // An offset equal to the inner size is refused even with length zero; on refusal base_ and size
  // stay as they were.
  if (offset >= inner_.size()) {
    DebugLog() << "ReaderReader(19): " << offset << " " << inner_.size() << "\n";
    return false;
  }
  base_ = offset;
  // With a 1000-byte inner reader, offset 900 and length 500 give a size of 100.
  setSize(std::min(length, inner_.size() - offset));
  return true;
}

bool ReaderReader::read(uint64_t offset, void* buffer, uint64_t length) {
  if (!fitsWithin(offset, length, size())) {
    DebugLog() << "ReaderReader(30): " << offset << " " << length << " " << size() << "\n";
    return false;
  }
  if (!inner_.read(base_ + offset, buffer, length)) {
    DebugLog() << "ReaderReader(34): " << offset << " " << base_ << " " << length << "\n";
    return false;
  }
  return true;
}

bool ReaderRange::setRange(ReaderPtr inner, uint64_t offset, uint64_t length) {
  // fitsWithin accepts offset equal to the size when length is zero; on refusal inner_, base_ and
  // size are left unchanged.
  if (!inner || !fitsWithin(offset, length, inner->size())) {
    DebugLog() << "ReaderRange(17)\n";
    return false;
  }
  inner_ = std::move(inner);
  base_ = offset;
  setSize(length);
  return true;
}

bool ReaderRange::read(uint64_t offset, void* buffer, uint64_t length) {
  if (!inner_ || !fitsWithin(offset, length, size())) {
    DebugLog() << "ReaderRange(29)\n";
    return false;
  }
  if (!inner_->read(base_ + offset, buffer, length)) {
    DebugLog() << "ReaderRange(33)\n";
    return false;
  }
  return true;
}

}  // namespace dt
