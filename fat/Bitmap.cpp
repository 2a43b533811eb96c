/*
 * Stores bits packed eight to a byte, with bit index%8 of byte index/8. setCount_ changes only
 * when set() actually flips a bit, so it always equals the number of set bits. Every access first
 * passes checkIndex.
 */
#include "fat/Bitmap.h"
#include "main/Errors.h"

#include <stdexcept>

// (bits + 7) / 8 rounds up, so 9 bits take 2 bytes.
Bitmap::Bitmap(uint64_t bits) : bits_(bits), bytes_((bits + 7) / 8, 0) {}

void Bitmap::checkIndex(uint64_t index) const {
  if (index >= bits_) throw InternalError("Bitmap(72)");
}

bool Bitmap::test(uint64_t index) const {
  checkIndex(index);
  return (bytes_[index / 8] >> (index % 8)) & 1;
}

bool Bitmap::set(uint64_t index, bool value) {
  checkIndex(index);
  uint8_t& byte = bytes_[index / 8];
  const uint8_t mask = static_cast<uint8_t>(1u << (index % 8));
  const bool previous = (byte & mask) != 0;
  if (previous != value) {
    byte = value ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
    if (value) ++setCount_;
    else --setCount_;
  }
  return previous;
}
