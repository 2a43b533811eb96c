#pragma once
// A member of a set being guessed at, read through a cache: every candidate
// layout reads the same few regions again, and all of them together may read
// only so much of the members.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "storage/Reader.h"

namespace raid {

// How many bytes the members of one detection may read between them.
class ReadBudget {
 public:
  explicit ReadBudget(uint64_t bytes) : left_(bytes) {}
  bool take(uint64_t bytes) {
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }

 private:
  uint64_t left_;
};

// Reads of the inner reader in whole chunks, each read once; a read past the
// budget fails like an unreadable sector.
class MemberCache : public dt::Reader {
 public:
  static constexpr uint64_t kChunk = 65536;
  MemberCache(dt::ReaderPtr inner, std::shared_ptr<ReadBudget> budget);
  bool read(uint64_t offset, void* buffer, uint64_t length) override;

 private:
  const std::vector<uint8_t>* chunk(uint64_t index);

  dt::ReaderPtr inner_;
  std::shared_ptr<ReadBudget> budget_;
  std::map<uint64_t, std::vector<uint8_t>> chunks_;  // empty vector: the chunk could not be read
};

}  // namespace raid
