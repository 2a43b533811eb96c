#pragma once
// Whole-tree operations as walkers: the walk visits every directory it may
// enter and calls the walker's operations; the walkers report, count, tick
// and filter.
#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "main/InterfaceCallback.h"
#include "main/Wildcard.h"
#include "tree/MapIterator.h"

namespace tree {

using PathList = std::vector<std::string>;

// "12.3 KB - 1,234 file(s) 5 folder(s)"
std::string countsText(const ParseCounts& counts);
// The names joined with "/"; empty for the root.
std::string pathText(const PathList& path);
// The directory names from the root's child down to the node the iterator is in.
PathList pathOf(const MapIterator& iterator);

class Parser : public UsesInterfaceCallback {
 public:
  explicit Parser(Map& map) : map_(&map) {}
  // The map's own progress goes to the same window.
  void setInterfaceCallback(InterfaceCallback* callback) override;
  ~Parser() override = default;

  // The iterator stands on the first entry of a directory; the walker goes
  // through the entries itself.
  virtual void visitEntries(MapIterator& iterator, const PathList& path, ParseCountsPair& counts);
  // After a sub-directory was walked, with the iterator on its entry and its counts.
  virtual void afterDirectory(MapIterator& iterator, ParseCountsPair& counts);
  virtual bool shouldDescend(MapIterator& iterator);

 protected:
  // Walks the directory whose first entry the iterator stands on. A Cancel
  // still runs afterDirectory for every directory entered, then propagates.
  void walk(MapIterator& iterator, PathList& path, ParseCountsPair& counts);
  // Walks below the directory entry the iterator stands on, with the progress
  // window `title` from ui (when given) attached meanwhile, and comes back to
  // the entry; false when the directory cannot be entered. A Cancel propagates
  // after the window is detached.
  bool walkBelow(MapIterator& iterator, const char* title, FrTreeInterface* ui, ParseCountsPair& counts);
  // The same from the ROOT entry; the iterator is created with visibleOnly.
  bool walkWholeTree(const char* title, FrTreeInterface* ui, bool visibleOnly, ParseCountsPair& counts);

  Map* map_;

 private:
  void openDirectory(MapIterator& iterator, PathList& path, ParseCountsPair& counts);
  std::set<uint64_t> entered_;  // nodes walked in this run; a node reached twice is not walked again
};

// The text listing of the file browser's reports ("Structural Listing").
class ParserReport : public Parser {
 public:
  ParserReport(Map& map, std::ostream& stream, bool addressMode, FrTreeInterface* userInterface);
  void run();
  // The listing of one directory and everything below it.
  void runBelow(ElemRef directory);
  void visitEntries(MapIterator& iterator, const PathList& path, ParseCountsPair& counts) override;

  // One entry's line without line feed; withStatus adds the status after the date.
  static std::string entryLine(MapIterator& iterator, bool addressMode, bool withStatus = false);
  void setShowStatus(bool value) { showStatus_ = value; }

 protected:
  void writeHeading(const PathList& path);
  void writeSummary(const ParseCounts& counts);
  void writeInterrupted();
  void writeTotal(const ParseCounts& counts);

  std::ostream& stream_;
  bool addressMode_;
  bool showStatus_ = false;
  FrTreeInterface* userInterface_;
};

// Totals of the shown and of the ticked entries.
class ParserInformation : public Parser {
 public:
  explicit ParserInformation(Map& map) : Parser(map) {}
  void run(ParseCountsPair& counts, bool tickedDirectoriesOnly, FrTreeInterface* userInterface);
  void visitEntries(MapIterator& iterator, const PathList& path, ParseCountsPair& counts) override;
  bool shouldDescend(MapIterator& iterator) override;

 private:
  bool tickedDirectoriesOnly_ = false;
};

// Ticking and unticking, by mask or one entry at a time; directory ticks
// follow what is ticked below them.
class ParserSelect : public Parser {
 public:
  // An empty mask takes every file.
  ParserSelect(Map& map, const std::string& mask);
  // Returns the entry's new tick.
  bool select(ElemRef ref, bool value, FrTreeInterface* userInterface);

  void visitEntries(MapIterator& iterator, const PathList& path, ParseCountsPair& counts) override;
  void afterDirectory(MapIterator& iterator, ParseCountsPair& counts) override;
  bool shouldDescend(MapIterator& iterator) override;

 private:
  void updateAncestors(MapIterator& iterator, bool tick);

  std::string mask_;
  WildcardMask pattern_;
  bool value_ = false;
};

// Applies the status filter of the file browser: sets VISIBLE, unticks what
// became hidden, hides empty folders when asked.
class ParserFilter : public Parser {
 public:
  ParserFilter(Map& map, int flags) : Parser(map), flags_(flags) {}
  void run(FrTreeInterface* userInterface);
  void visitEntries(MapIterator& iterator, const PathList& path, ParseCountsPair& counts) override;
  void afterDirectory(MapIterator& iterator, ParseCountsPair& counts) override;

  // Shown and ticked entries after the run.
  const ParseCountsPair& counts() const { return counts_; }

 private:
  int flags_;
  ParseCountsPair counts_{};
};

}  // namespace tree
