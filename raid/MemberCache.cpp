/*
 * Serves reads of one member from whole 64 KiB chunks kept in a map. Each chunk is fetched once
 * and paid for from the ReadBudget that the members share.
 */
#include "raid/MemberCache.h"

#include <algorithm>
#include <cstring>

namespace raid {

MemberCache::MemberCache(dt::ReaderPtr inner, std::shared_ptr<ReadBudget> budget)
    : inner_(std::move(inner)), budget_(std::move(budget)) {
  setSize(inner_->size());
}

const std::vector<uint8_t>* MemberCache::chunk(uint64_t index) {
  auto found = chunks_.find(index);
  // A chunk that failed before fails again, without reading or spending budget.
  if (found != chunks_.end()) return found->second.empty() ? nullptr : &found->second;
  const uint64_t start = index * kChunk;
  // The last chunk is shorter: a member of 100000 bytes has a chunk 1 of 34464 bytes.
  const uint64_t length = std::min(kChunk, size() - start);
  std::vector<uint8_t> bytes;
  // The budget is spent before reading, even if the read then fails.
  if (budget_->take(length)) {
    bytes.resize(length);
    if (!inner_->read(start, bytes.data(), length)) bytes.clear();
  }
  auto& kept = chunks_[index] = std::move(bytes);
  return kept.empty() ? nullptr : &kept;
}

bool MemberCache::read(uint64_t offset, void* buffer, uint64_t length) {
  if (offset > size() || length > size() - offset) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  while (length) {
    const std::vector<uint8_t>* bytes = chunk(offset / kChunk);
    // If any chunk fails, the whole read fails; bytes already copied stay in the buffer.
    if (!bytes) return false;
    const uint64_t within = offset % kChunk;
    const uint64_t count = std::min(length, bytes->size() - within);
    std::memcpy(out, bytes->data() + within, count);
    out += count;
    offset += count;
    length -= count;
  }
  return true;
}

}  // namespace raid
