/*
 * Keeps the unreadable sectors as a sorted list of joined ranges: setKnown builds it from any
 * order, addRunning grows ranges during a scan, and finishRunning merges them in. truncateAt and
 * touches rely on that sorted order to stop early.
 */
#include "scan/ScanResults.h"

#include <algorithm>

namespace {
// Appends r to a sorted, joined list, joining it with the last range when they overlap or touch.
void appendJoined(std::vector<UnreadableRange>& list, const UnreadableRange& r) {
  // The list must be sorted by start. A range that touches the last one is joined too: last {10,5}
  // ends at 15, r {15,3} makes it {10,8}. The max keeps a range lying inside the last one from
  // shrinking it.
  if (!list.empty() && r.startLba <= list.back().end()) {
    uint64_t end = std::max(list.back().end(), r.end());
    list.back().count = end - list.back().startLba;
    return;
  }
  list.push_back(r);
}
}  // namespace

void UnreadableSectors::setKnown(std::vector<UnreadableRange> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const UnreadableRange& a, const UnreadableRange& b) { return a.startLba < b.startLba; });
  known_.clear();
  for (const auto& r : ranges)
    if (r.count) appendJoined(known_, r);
}

void UnreadableSectors::addRunning(Lba lba) {
  // An LBA inside or just past the open range extends it: open {100,1} and lba 101 give {100,2}.
  // Any other LBA closes the open range and starts a new one.
  if (hasOpen_ && lba <= open_.end()) {
    open_.count = std::max<Lba>(open_.end(), lba + 1) - open_.startLba;
    return;
  }
  if (hasOpen_) running_.push_back(open_);
  open_ = UnreadableRange{lba, 1};
  hasOpen_ = true;
}

void UnreadableSectors::finishRunning() {
  if (hasOpen_) running_.push_back(open_);
  hasOpen_ = false;
  std::vector<UnreadableRange> merged;
  merged.reserve(known_.size() + running_.size());
  size_t k = 0, r = 0;
  // A merge of the two lists in start order, which keeps appendJoined's sorted precondition and
  // joins known and running ranges that meet.
  while (k < known_.size() || r < running_.size()) {
    // On equal starts the running scan's range goes first.
    bool takeRunning = r < running_.size() && (k >= known_.size() || running_[r].startLba <= known_[k].startLba);
    appendJoined(merged, takeRunning ? running_[r++] : known_[k++]);
  }
  known_ = std::move(merged);
  running_.clear();
}

void UnreadableSectors::truncateAt(Lba lba) {
  std::vector<UnreadableRange> kept;
  for (const auto& r : known_) {
    if (r.startLba >= lba) break;
    UnreadableRange piece = r;
    // A range that straddles lba is cut at lba: {90,20} with lba 100 keeps {90,10}.
    if (piece.end() > lba) piece.count = lba - piece.startLba;
    kept.push_back(piece);
  }
  known_ = std::move(kept);
  running_.clear();
  hasOpen_ = false;
}

bool UnreadableSectors::touches(Lba lba, uint64_t count) const {
  for (const auto& r : known_) {
    // known_ is sorted, so no later range can start before the end of the queried span.
    if (r.startLba >= lba + count) break;
    if (r.end() > lba) return true;
  }
  return false;
}

void UnreadableSectors::clear() {
  known_.clear();
  running_.clear();
  hasOpen_ = false;
}

uint64_t ScanResults::ntfsRecordCount() const {
  uint64_t total = 0;
  for (const auto& [lba, run] : ntfsRecordRuns) total += run.count;
  return total;
}

void ScanResults::clear() {
  partitionTables.clear();
  bootSectors.clear();
  fatStarts.clear();
  directoryRuns.clear();
  ntfsSystemRecords.clear();
  ntfsRecordRuns.clear();
  unreadable.clear();
}
