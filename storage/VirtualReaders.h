#pragma once
// Virtual readers over several component readers: concatenated (JBOD) and
// striped sets (RAID0, and RAID5 in its four layouts, whole or with one member
// missing).
#include <vector>

#include "storage/RaidLayout.h"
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
  // Needs at least one component; size: n times the whole blocks of the
  // smallest component (a partial block at a member's end holds no data).
  bool setComponents(ReaderList components, uint64_t blockSize);
  bool read(uint64_t offset, void* buffer, uint64_t length) override;
  uint64_t blockSize() const { return blockSize_; }

 private:
  ReaderList components_;
  uint64_t blockSize_ = 0;
};

// Every stripe holds one parity block, the XOR of its data blocks, on the
// member the layout names. Data is read from its member directly; a block on
// the missing member, or one its member fails to read, is rebuilt from the
// other members of its stripe. When a rebuild needs a block that cannot be read
// either, the read fails: the caller gets the unreadable fill, never a guess.
class ReaderRAID5 : public Reader {
 public:
  // At least two members, of which at most one may be null (missing). Size:
  // (n - 1) times the whole blocks of the smallest present member.
  bool setComponents(ReaderList components, uint64_t blockSize, RaidLayout layout = RaidLayout::LeftAsymmetric);
  bool read(uint64_t offset, void* buffer, uint64_t length) override;
  uint64_t blockSize() const { return blockSize_; }
  RaidLayout layout() const { return layout_; }

  struct Location {
    size_t component;
    uint64_t offset;  // within the component
    size_t parity;    // the member holding the parity of the same stripe
  };
  // Where the byte at this logical offset lives; blockSize and components must be set.
  Location locate(uint64_t offset) const;

 private:
  bool readMember(size_t member, uint64_t offset, uint8_t* out, uint64_t count);
  bool rebuild(size_t member, uint64_t offset, uint8_t* out, uint64_t count);

  ReaderList components_;
  uint64_t blockSize_ = 0;
  RaidLayout layout_ = RaidLayout::LeftAsymmetric;
  std::vector<uint8_t> scratch_;
};

}  // namespace dt
