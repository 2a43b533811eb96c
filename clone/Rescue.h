#pragma once
// Cloning with a rescue map. A failing disk gets worse with every read of a
// bad spot, so the copy is done in passes: first everything that reads
// cleanly, jumping ahead past a failing stretch instead of grinding on it;
// then what was jumped over; then the failed reads are narrowed from their
// edges one sector at a time (trimming) and what is left inside is tried
// sector by sector (scraping). Every stretch's state is kept in the map, and
// the map is saved so that a new run continues exactly where the last one
// ended, however it ended.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "clone/CloneArea.h"
#include "clone/MapFile.h"
#include "storage/Driver.h"
#include "storage/PromptingReader.h"

struct RescueSettings {
  uint64_t chunkSectors = 256;
  // A failed read is followed by a jump of this many sectors, doubled after
  // every further failure in a row, up to a hundredth of the area.
  uint64_t firstSkipSectors = 256;
  // The map is saved at least this often while copying, and after a failed
  // read as soon as this much time has passed since the last save: failed
  // reads are the slow ones, never worth doing twice.
  std::chrono::milliseconds saveInterval{2000};
  std::chrono::milliseconds saveAfterErrorInterval{250};
};

class Rescue {
 public:
  // prompts: the prompting reader whose question policy and progress window
  // the rescue uses. area: the sectors to rescue; state: the map, covering the
  // whole Source.
  Rescue(const Driver& source, dt::Writer& writer, Reader& prompts, FrTreeInterface& ui, const CloneArea& area,
         rescue::MapState& state, std::string mapPath, rescue::MapHeader header,
         RescueSettings settings = RescueSettings());

  CloneEnd run();

  // Sectors of the area copied or given up on, for the progress window.
  uint64_t finishedSectors() const { return finishedBytes_ / kSectorSize; }

 private:
  enum Phase { kCopyFirst, kCopySecond, kTrim, kScrape, kDone };

  Phase startPhase(uint64_t& fromLba) const;
  void copyPass(bool skipping, uint64_t fromLba);
  void trimPass(uint64_t fromLba);
  void scrapePass(uint64_t fromLba);
  void trimBlock(uint64_t start, uint64_t end);

  // One step: the position the map records, the progress, a chance to cancel.
  void at(uint64_t recordLba);
  bool readSectors(uint64_t lba, uint64_t count);
  void writeSectors(uint64_t lba, uint64_t count);
  void mark(uint64_t lba, uint64_t count, char status);
  // A sector that failed alone: bridged with the unreadable fill and reported.
  void badSector(uint64_t lba);
  void maybeSave(bool afterError);
  // quiet: after a failure already reported, a second one is not shown.
  bool save(bool quiet = false);
  bool hasWork(char status) const;
  bool find(char status, uint64_t fromLba, uint64_t& start, uint64_t& end) const;

  const Driver& source_;
  dt::Writer& writer_;
  Reader& prompts_;
  FrTreeInterface& ui_;
  CloneArea area_;
  uint64_t end_;  // one past the last source LBA of the area
  rescue::MapState& state_;
  std::string mapPath_;
  rescue::MapHeader header_;
  RescueSettings settings_;
  std::vector<uint8_t> buffer_;
  uint64_t finishedBytes_ = 0;
  std::chrono::steady_clock::time_point lastSave_;
  // Destination sectors written since the map was last saved, for the
  // message when flushing them fails.
  uint64_t unsyncedFirst_ = UINT64_MAX;
  uint64_t unsyncedEnd_ = 0;
  bool writeFailed_ = false;
  bool mapFailed_ = false;
};
