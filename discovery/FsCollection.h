#pragma once
// The candidate file systems assembled from one set of scan results, and the
// filters that drop candidates whose evidence is too thin.
#include <cstdint>
#include <map>
#include <ostream>

#include "main/InterfaceCallback.h"
#include "discovery/FsCandidate.h"
#include "scan/ScanResults.h"

class Driver;

// Candidates ordered by start LBA. An add at an occupied start does nothing;
// only a FAT search may later move a candidate onto a start another one holds.
class FsCollection {
 public:
  using Items = std::multimap<Lba, FsCandidate>;

  // The new candidate, or null when a candidate already starts at cand.lba.
  FsCandidate* add(const FsCandidate& cand);
  // The first candidate starting at lba, or null.
  FsCandidate* find(Lba lba);
  const FsCandidate* find(Lba lba) const;
  // Puts the candidate at `at` under a new start (its lba field follows);
  // returns its new position.
  Items::iterator move(Items::iterator at, Lba newLba);

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }

  // The candidates in start order. Their lba must not be changed through these
  // views; use move().
  template <typename Map>
  class Values {
   public:
    explicit Values(Map& map) : map_(map) {}
    template <typename It>
    struct Iterator {
      It at;
      auto& operator*() const { return at->second; }
      Iterator& operator++() {
        ++at;
        return *this;
      }
      bool operator==(const Iterator& other) const { return at == other.at; }
    };
    auto begin() const { return Iterator<decltype(map_.begin())>{map_.begin()}; }
    auto end() const { return Iterator<decltype(map_.end())>{map_.end()}; }

   private:
    Map& map_;
  };
  Values<Items> candidates() { return Values<Items>(items_); }
  Values<const Items> candidates() const { return Values<const Items>(items_); }
  Items& items() { return items_; }
  const Items& items() const { return items_; }

 private:
  Items items_;
};

// What one collection run reads: the scan results and the Source they came from.
class CreateFSCollectionParameters : public UsesInterfaceCallback {
 public:
  // searchWindow from the Source's geometry: 4 x "HEADS" x "SECTORS".
  CreateFSCollectionParameters(const ScanResults& results, const Driver& driver, uint32_t searchWindow);

  // 4 x "HEADS" x "SECTORS" (255 and 63 when missing): 64260 by default.
  static uint32_t defaultSearchWindow(const Driver& driver);

  const ScanResults& results() const { return *results_; }
  const Driver& driver() const { return *driver_; }
  uint32_t searchWindow() const { return searchWindow_; }
  // A volume may end up to searchWindow sectors past the Source's last sector.
  uint64_t collectionLimit() const;
  uint64_t totalSectors() const;
  bool isFloppy() const;

 private:
  const ScanResults* results_;
  const Driver* driver_;
  uint32_t searchWindow_;
};

// Clears collection and assembles it from the scan results. check() runs
// between the steps and during the reads; a cancel leaves the collection half
// built and propagates as InterruptedException.
void createFsCollection(FsCollection& collection, CreateFSCollectionParameters& params);

// Drops candidates with a single piece of evidence, and FAT candidates whose
// FATs and directories do not confirm each other.
void filterThinEvidence(FsCollection& out, const FsCollection& in, const Driver& driver);
// Keeps FAT candidates with more than a lone unconfirmed FAT, and NTFS
// candidates that yield valid volume parameters.
void filterKind(FsCollection& out, const FsCollection& in, const Driver& driver);

// The debug text of every candidate. The root directory listings are left out.
void dumpCollection(std::ostream& out, const FsCollection& collection, const Driver& driver);
