#pragma once
// Virtual readers over several component readers: concatenated (JBOD) and
// striped sets (RAID0, and RAID5 read without its parity).
#include <vector>

#include "storage/Reader.h"

namespace dt {

using ReaderList = std::vector<ReaderPtr>;

class ReaderJBOD : public Reader {
 public:
  // Size: the sum of the component sizes. Refuses a missing component.
  bool setComponents(ReaderList components);
  bool read(uint64_t offset, void* buffer, uint64_t length) override;

 private:
  ReaderList components_;
};

class ReaderRAID0 : public Reader {
 public:
  // Needs at least one component; size: n times the smallest component.
  bool setComponents(ReaderList components, uint64_t blockSize);
  bool read(uint64_t offset, void* buffer, uint64_t length) override;
  uint64_t blockSize() const { return blockSize_; }

 private:
  ReaderList components_;
  uint64_t blockSize_ = 0;
};

// Left-asymmetric layout: the parity block sits on the last component in stripe
// 0 and moves one component to the left per stripe. Parity is never read, so a
// failed member is not rebuilt: its blocks simply cannot be read.
class ReaderRAID5 : public Reader {
 public:
  // Needs at least two components; size: (n - 1) times the smallest component.
  bool setComponents(ReaderList components, uint64_t blockSize);
  bool read(uint64_t offset, void* buffer, uint64_t length) override;
  uint64_t blockSize() const { return blockSize_; }

  struct Location {
    size_t component;
    uint64_t offset;  // within the component
  };
  // Where the byte at this logical offset lives; blockSize and components must be set.
  Location locate(uint64_t offset) const;

 private:
  ReaderList components_;
  uint64_t blockSize_ = 0;
};

}  // namespace dt
