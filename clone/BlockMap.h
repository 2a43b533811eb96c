#pragma once
// The rescue map in memory: the Source's bytes [0, extent) cut into runs of
// one state each, neighbouring runs always of different states. Changing a
// stretch costs a logarithmic lookup, so a disk with many scattered bad
// sectors stays quick to update.
#include <cstdint>
#include <map>
#include <vector>

#include "clone/RescueMap.h"

namespace rescue {

class BlockMap {
 public:
  // One non-tried run over the whole extent.
  explicit BlockMap(uint64_t extent = 0);

  // Takes the blocks of a map; whatever they leave uncovered below extent is
  // non-tried. False (map unchanged) when a block reaches past extent.
  bool assign(const std::vector<Block>& blocks, uint64_t extent);

  uint64_t extent() const { return extent_; }

  // Gives [pos, end) (cut at the extent) the state; returns the bytes of it
  // that were unfinished before and are finished now.
  uint64_t set(uint64_t pos, uint64_t end, char status);

  // The first stretch in state `status` that lies in [from, limit), cut to
  // that window; false when there is none.
  bool find(char status, uint64_t from, uint64_t limit, uint64_t& start, uint64_t& end) const;

  // Bytes in state `status` within [from, limit).
  uint64_t bytes(char status, uint64_t from, uint64_t limit) const;

  std::vector<Block> blocks() const;

  // Copied or given up on: nothing more will be tried there.
  static bool isFinished(char status) { return status == kFinished || status == kBadSector; }

 private:
  struct Run {
    uint64_t end;
    char status;
  };
  using Runs = std::map<uint64_t, Run>;

  // Makes a run start at pos (pos inside the extent).
  void split(uint64_t pos);
  // Joins the run at `at` with equal neighbours.
  void merge(Runs::iterator at);
  Runs::const_iterator runAt(uint64_t pos) const;

  uint64_t extent_ = 0;
  Runs runs_;  // start -> run
};

}  // namespace rescue
