#pragma once
// The recovery walk: visits the ticked entries, pushes each file through the
// sink, asks what to do when one fails, unticks what came back whole and
// writes the recovery report.
#include <cstdint>
#include <ostream>

#include "tree/Recoverer.h"
#include "tree/Parser.h"

namespace tree {

class ParserRecover : public ParserReport {
 public:
  // The sink and the user interface are not owned. Without a user interface
  // a failure is answered with the question's default, No.
  ParserRecover(Map& map, std::ostream& reportStream, Recoverer& recoverer, FrTreeInterface* userInterface);

  // Walks the whole tree; a Cancel or a No ends the walk, and the report is
  // finished either way.
  void run();

  void visitEntries(MapIterator& iterator, const PathList& path, ParseCountsPair& counts) override;
  bool shouldDescend(MapIterator& iterator) override { return iterator.isSelected(); }

  bool dontAsk = false;
  uint64_t splitFiles = 0;   // files that needed volumes
  uint64_t errorFiles = 0;   // files recovered with errors (unreadable data or a sink failure)
  bool interrupted = false;  // the last run ended early

 private:
  // True when this file came back whole; a sink failure is asked about.
  bool recoverFile(MapIterator& iterator, const PathList& path);
  // Yes: go on. No throws InterruptedException.
  void askToContinue(const Recoverer::Exception& failure);

  Recoverer& recoverer_;
  ParserSelect select_;
};

}  // namespace tree
