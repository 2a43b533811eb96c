#include <algorithm>
#include <cstring>

#include "main/DebugLog.h"
#include "storage/VirtualReaders.h"
#include "storage/ReaderRange.h"

namespace dt {

namespace {

// A rebuild reads the other members in pieces of at most this, whatever the block size.
constexpr uint64_t kRebuildPiece = 1 << 20;

uint64_t smallestSize(const ReaderList& components) {
  uint64_t smallest = UINT64_MAX;
  bool any = false;
  for (const ReaderPtr& component : components) {
    if (!component) continue;
    smallest = std::min(smallest, component->size());
    any = true;
  }
  return any ? smallest : 0;
}

size_t missingCount(const ReaderList& components) {
  return static_cast<size_t>(std::count(components.begin(), components.end(), nullptr));
}

// dataMembers times the whole blocks of each member, or false when the product does not fit.
bool stripedSize(uint64_t dataMembers, uint64_t smallest, uint64_t blockSize, uint64_t& size) {
  const uint64_t perMember = smallest / blockSize * blockSize;
  if (perMember != 0 && dataMembers > UINT64_MAX / perMember) return false;
  size = dataMembers * perMember;
  return true;
}

void xorInto(uint8_t* out, const uint8_t* in, uint64_t count) {
  uint64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, out + i, 8);
    std::memcpy(&b, in + i, 8);
    a ^= b;
    std::memcpy(out + i, &a, 8);
  }
  for (; i < count; ++i) out[i] ^= in[i];
}

}  // namespace

bool ReaderRAID0::setComponents(ReaderList components, uint64_t blockSize) {
  uint64_t total = 0;
  // A zero block size would leave every later read without a stripe to address.
  if (components.empty() || blockSize == 0 || missingCount(components) != 0 ||
      !stripedSize(components.size(), smallestSize(components), blockSize, total)) {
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

bool ReaderRAID5::setComponents(ReaderList components, uint64_t blockSize, RaidLayout layout) {
  uint64_t total = 0;
  if (components.size() < 2 || blockSize == 0 || missingCount(components) > 1 ||
      !stripedSize(components.size() - 1, smallestSize(components), blockSize, total)) {
    DebugLog() << "ReaderRAID5(19)\n";
    return false;
  }
  components_ = std::move(components);
  blockSize_ = blockSize;
  layout_ = layout;
  setSize(total);
  return true;
}

ReaderRAID5::Location ReaderRAID5::locate(uint64_t offset) const {
  const uint64_t dataPerStripe = components_.size() - 1;
  const uint64_t block = offset / blockSize_;
  const uint64_t stripe = block / dataPerStripe;
  const Raid5Place place = raid5Place(layout_, components_.size(), stripe, block % dataPerStripe);
  return Location{place.member, stripe * blockSize_ + offset % blockSize_, place.parity};
}

bool ReaderRAID5::rebuild(size_t member, uint64_t offset, uint8_t* out, uint64_t count) {
  // The block is the XOR of every other member's block of the same stripe,
  // the parity included.
  for (uint64_t done = 0; done < count;) {
    const uint64_t piece = std::min(count - done, kRebuildPiece);
    scratch_.resize(static_cast<size_t>(piece));
    std::memset(out + done, 0, static_cast<size_t>(piece));
    for (size_t other = 0; other < components_.size(); ++other) {
      if (other == member) continue;
      if (!components_[other] || !components_[other]->read(offset + done, scratch_.data(), piece)) return false;
      xorInto(out + done, scratch_.data(), piece);
    }
    done += piece;
  }
  return true;
}

bool ReaderRAID5::readMember(size_t member, uint64_t offset, uint8_t* out, uint64_t count) {
  const ReaderPtr& component = components_[member];
  if (component && component->read(offset, out, count)) return true;
  if (component) DebugLog() << "ReaderRAID5(60): " << member << " " << offset << " " << count << "\n";
  return rebuild(member, offset, out, count);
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
    uint64_t count = std::min(blockSize_ - offset % blockSize_, length);
    if (!readMember(at.component, at.offset, out, count)) {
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
