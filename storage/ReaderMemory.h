#pragma once
// A reader over bytes held in memory: small Sources built in tests and fuzzers,
// and sectors a caller already holds. Reads past the end fail.
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/Reader.h"

namespace dt {

class ReaderMemory : public Reader {
 public:
  explicit ReaderMemory(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) { setSize(bytes_.size()); }
  explicit ReaderMemory(size_t length, uint8_t fill = 0) : bytes_(length, fill) { setSize(bytes_.size()); }

  bool read(uint64_t offset, void* buffer, uint64_t length) override {
    ++reads_;
    if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
    if (length) std::memcpy(buffer, bytes_.data() + offset, length);
    return true;
  }

  // The bytes behind the reader; changing them changes what later reads return.
  std::vector<uint8_t>& bytes() { return bytes_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  uint64_t reads() const { return reads_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t reads_ = 0;
};

}  // namespace dt
