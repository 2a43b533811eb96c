/*
 * Keeps the runs in a map from start to {end, status}. Every change goes through set, which cuts
 * the runs at both ends of the stretch with split, replaces all runs between with one run, and
 * joins it to equal neighbours with merge, so no two touching runs share a state. find and bytes
 * walk the runs from the one that holds a position and clip them to a window.
 */
#include "clone/BlockMap.h"

#include <algorithm>
#include <iterator>

namespace rescue {

BlockMap::BlockMap(uint64_t extent) : extent_(extent) {
  // An extent of zero leaves no runs at all, and find and bytes then report nothing.
  if (extent_) runs_[0] = Run{extent_, kNonTried};
}

bool BlockMap::assign(const std::vector<Block>& blocks, uint64_t extent) {
  // All blocks are checked before anything changes, so a block past the extent leaves the map as
  // it was; the size test is written as a subtraction so pos + size cannot overflow.
  for (const Block& block : blocks)
    if (block.pos > extent || block.size > extent - block.pos) return false;
  *this = BlockMap(extent);
  for (const Block& block : blocks) set(block.pos, block.pos + block.size, block.status);
  return true;
}

BlockMap::Runs::const_iterator BlockMap::runAt(uint64_t pos) const {
  auto it = runs_.upper_bound(pos);
  // upper_bound gives the first run that starts after pos; the one before it holds pos, or end()
  // is returned when pos lies before every run.
  return it == runs_.begin() ? runs_.end() : std::prev(it);
}

void BlockMap::split(uint64_t pos) {
  auto it = runs_.upper_bound(pos);
  if (it == runs_.begin()) return;
  --it;
  // Nothing is cut when a run already starts at pos or when pos lies past the run's end.
  if (it->first == pos || it->second.end <= pos) return;
  runs_[pos] = Run{it->second.end, it->second.status};
  it->second.end = pos;
}

void BlockMap::merge(Runs::iterator at) {
  auto next = std::next(at);
  if (next != runs_.end() && next->second.status == at->second.status && next->first == at->second.end) {
    at->second.end = next->second.end;
    runs_.erase(next);
  }
  if (at != runs_.begin()) {
    auto prev = std::prev(at);
    if (prev->second.status == at->second.status && prev->second.end == at->first) {
      prev->second.end = at->second.end;
      runs_.erase(at);
    }
  }
}

// Example on extent 100, all non-tried: set(10, 20, kFinished) splits at 10 and 20, erases [10,20)
// while counting 10 bytes as newly finished, inserts one run [10,20), and merge leaves it alone
// because both neighbours differ.
uint64_t BlockMap::set(uint64_t pos, uint64_t end, char status) {
  end = std::min(end, extent_);
  if (pos >= end) return 0;
  split(pos);
  split(end);
  uint64_t newlyFinished = 0;
  auto it = runs_.find(pos);
  while (it != runs_.end() && it->first < end) {
    if (!isFinished(it->second.status) && isFinished(status)) newlyFinished += it->second.end - it->first;
    it = runs_.erase(it);
  }
  auto [inserted, unused] = runs_.emplace(pos, Run{end, status});
  (void)unused;
  merge(inserted);
  return newlyFinished;
}

bool BlockMap::find(char status, uint64_t from, uint64_t limit, uint64_t& start, uint64_t& end) const {
  limit = std::min(limit, extent_);
  auto it = runAt(from);
  if (it == runs_.end()) it = runs_.begin();
  for (; it != runs_.end() && it->first < limit; ++it) {
    // Runs of another state, and a run that ends at or before from, are passed over; the first
    // match is clipped to [from, limit).
    if (it->second.status != status || it->second.end <= from) continue;
    start = std::max(it->first, from);
    end = std::min(it->second.end, limit);
    return true;
  }
  return false;
}

uint64_t BlockMap::bytes(char status, uint64_t from, uint64_t limit) const {
  uint64_t total = 0;
  uint64_t start = 0;
  uint64_t end = 0;
  // Each search goes on from the end of the last stretch found, so every matching byte in the
  // window is counted once.
  while (from < limit && find(status, from, limit, start, end)) {
    total += end - start;
    from = end;
  }
  return total;
}

std::vector<Block> BlockMap::blocks() const {
  std::vector<Block> out;
  out.reserve(runs_.size());
  for (const auto& [start, run] : runs_) out.push_back(Block{start, run.end - start, run.status});
  return out;
}

}  // namespace rescue
