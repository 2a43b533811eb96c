#pragma once
// A fixed-size bit array that keeps count of its set bits: the FAT copy
// choice (one bit per FAT sector) and the directory clusters already read.
#include <cstdint>
#include <vector>

class Bitmap {
 public:
  Bitmap() = default;
  // All bits clear.
  explicit Bitmap(uint64_t bits);

  uint64_t size() const { return bits_; }
  uint64_t setCount() const { return setCount_; }
  // An index at or beyond size() throws InternalError "Bitmap(72)".
  bool test(uint64_t index) const;
  // Returns the previous value.
  bool set(uint64_t index, bool value);

 private:
  void checkIndex(uint64_t index) const;

  uint64_t bits_ = 0;
  uint64_t setCount_ = 0;
  std::vector<uint8_t> bytes_;
};
