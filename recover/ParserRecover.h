#pragma once
// The recovery walk: visits the ticked entries, pushes each file through the
// sink, asks what to do when one fails, unticks what came back whole and
// writes the recovery report.
#include <cstdint>
#include <ostream>
#include <vector>

#include "tree/Recoverer.h"
#include "tree/Parser.h"

namespace tree {

class ParserRecover : public ParserReport {
 public:
  // The sink and the user interface are not owned. Without a user interface
  // a failure is answered with the question's default, No.
  ParserRecover(Map& map, std::ostream& reportStream, Recoverer& recoverer, FrTreeInterface* userInterface);

  // Walks the whole tree twice: the user's files first, then the system's
  // (entries marked system and everything below a system folder), so that
  // system files as large as the volume cannot take the room the user's
  // files need. A Cancel or a No ends the walk, and the report is finished
  // either way.
  void run();

  void visitEntries(MapIterator& iterator, const PathList& path, ParseCountsPair& counts) override;
  bool shouldDescend(MapIterator& iterator) override;
  void afterDirectory(MapIterator& iterator, ParseCountsPair& counts) override;

  bool dontAsk = false;
  uint64_t splitFiles = 0;   // files that needed volumes
  uint64_t errorFiles = 0;   // files written whole but with unreadable data in them
  ParseCounts recovered;     // files written to the end, errorFiles among them
  uint64_t failedFiles = 0;  // files the Destination did not get whole (the stopped one included)
  bool interrupted = false;  // the last run ended early
  bool destinationFull = false;  // it ended because the Destination could take no more

 private:
  enum class Outcome { Whole, WithErrors, Failed };
  enum class Pass { User, System };
  // Whether the entry belongs to the system pass: marked so itself or below a system folder.
  bool inSystemPart(const MapIterator& iterator) const;
  // A sink failure is asked about; a full Destination or a stop ends the walk
  // by InterruptedException after the file's report line is complete.
  Outcome recoverFile(MapIterator& iterator, const PathList& path);
  // Yes: go on. No throws InterruptedException.
  void askToContinue(const Recoverer::Exception& failure);
  // Ends the report line of a file the Destination did not get whole.
  void reportNotRecovered(const std::string& why, const std::string& kept);

  Recoverer& recoverer_;
  ParserSelect select_;
  Pass pass_ = Pass::User;
  // For each folder being walked, from the root down: whether it is a system one.
  std::vector<bool> systemFolders_;
};

}  // namespace tree
