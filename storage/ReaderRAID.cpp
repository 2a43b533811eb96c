/*
 * Presents a RAID0 or RAID5 set of component readers as one reader. setComponents refuses a set
 * with a missing member, a block size of 0 or too few members. It sizes the set from its smallest
 * member: members × smallest for RAID0 and (members − 1) × smallest for RAID5, refusing a product
 * that overflows. read cuts a request at block boundaries and reads each piece from the member and
 * offset its block maps to; RAID5 reads only data blocks, never parity. A refused set leaves the
 * previous one in place.
 */
#include <algorithm>
#include <stdexcept>

#include "main/DebugLog.h"
#include "storage/VirtualReaders.h"
#include "storage/ReaderRange.h"

namespace dt {

namespace {

uint64_t smallestSize(const ReaderList& components) {
  uint64_t smallest = UINT64_MAX;
  for (const ReaderPtr& component : components) smallest = std::min(smallest, component->size());
  // Without this check, an empty list would report UINT64_MAX.
  return components.empty() ? 0 : smallest;
}

bool allPresent(const ReaderList& components) {
  return std::all_of(components.begin(), components.end(), [](const ReaderPtr& c) { return c != nullptr; });
}

// n * smallest, or false when the product does not fit.
bool stripedSize(uint64_t dataMembers, uint64_t smallest, uint64_t& size) {
  // When smallest is 0, any member count fits and the size is 0.
  if (smallest != 0 && dataMembers > UINT64_MAX / smallest) return false;
  size = dataMembers * smallest;
  return true;
}

}  // namespace

bool ReaderRAID0::setComponents(ReaderList components, uint64_t blockSize) {
  uint64_t total = 0;
  // A zero block size would leave every later read without a stripe to address.
  if (components.empty() || blockSize == 0 || !allPresent(components) ||
      !stripedSize(components.size(), smallestSize(components), total)) {
    DebugLog() << "ReaderRAID0(19)\n";
    return false;
  }
  components_ = std::move(components);
  blockSize_ = blockSize;
  setSize(total);
  return true;
}

bool ReaderRAID0::read(uint64_t offset, void* buffer, uint64_t length) {
  if (!fitsWithin(offset, length, size())) {
    DebugLog() << "ReaderRAID0(38)\n";
    return false;
  }
  // A reader that was never set up reads nothing; readers never throw.
  if (blockSize_ == 0) {
    DebugLog() << "ReaderRAID0(41)\n";
    return false;
  }
  if (components_.empty()) {
    DebugLog() << "ReaderRAID0(45)\n";
    return false;
  }
  const uint64_t members = components_.size();
  // Example with block size 4096, three members and offset 20000: this is block 4, 3616 bytes in,
  // so it maps to member 1, row 1, member offset 7712. At most 480 bytes are read there before the
  // next block.
  uint64_t block = offset / blockSize_;
  uint64_t within = offset % blockSize_;
  auto* out = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    const ReaderPtr& component = components_[block % members];
    uint64_t row = block / members;
    uint64_t count = std::min(blockSize_ - within, length);
    if (!component->read(row * blockSize_ + within, out, count)) {
      DebugLog() << "ReaderRAID0(51)\n";
      return false;
    }
    length -= count;
    out += count;
    ++block;
    within = 0;
  }
  return true;
}

bool ReaderRAID5::setComponents(ReaderList components, uint64_t blockSize) {
  uint64_t total = 0;
  if (components.size() < 2 || blockSize == 0 || !allPresent(components) ||
      !stripedSize(components.size() - 1, smallestSize(components), total)) {
    DebugLog() << "ReaderRAID5(19)\n";
    return false;
  }
  components_ = std::move(components);
  blockSize_ = blockSize;
  setSize(total);
  return true;
}

ReaderRAID5::Location ReaderRAID5::locate(uint64_t offset) const {
  const uint64_t members = components_.size();
  const uint64_t dataPerStripe = members - 1;
  uint64_t block = offset / blockSize_;
  uint64_t stripe = block / dataPerStripe;
  // Parity starts on the last member and moves one member to the left per stripe, as in the
  // left-asymmetric case of raid5Place. With four members, stripe 1 has parity on member 2, so
  // block 4 is data 1 on member 1 and block 5 skips to member 3.
  uint64_t parity = dataPerStripe - stripe % members;
  uint64_t data = block % dataPerStripe;
  if (data >= parity) ++data;
  return Location{static_cast<size_t>(data), stripe * blockSize_ + offset % blockSize_};
}

bool ReaderRAID5::read(uint64_t offset, void* buffer, uint64_t length) {
  if (!fitsWithin(offset, length, size())) {
    DebugLog() << "ReaderRAID5(38)\n";
    return false;
  }
  // A reader that was never set up reads nothing; readers never throw.
  if (blockSize_ == 0) {
    DebugLog() << "ReaderRAID5(41)\n";
    return false;
  }
  if (components_.size() < 2) {
    DebugLog() << "ReaderRAID5(45)\n";
    return false;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    Location at = locate(offset);
    // A piece never crosses a block boundary, since the next block may live on another member.
    uint64_t count = std::min(blockSize_ - offset % blockSize_, length);
    if (!components_[at.component]->read(at.offset, out, count)) {
      DebugLog() << "ReaderRAID5(57)\n";
      return false;
    }
    length -= count;
    out += count;
    offset += count;
  }
  return true;
}

}  // namespace dt
