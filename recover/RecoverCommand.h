#pragma once
// The Recover command as both front ends run it: count the ticked entries,
// recover them into a new folder on the Destination and write the report
// beside it. The front ends add their dialogs around it and word the result.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/InterfaceCallback.h"
#include "tree/Map.h"
#include "tree/MapIterator.h"

namespace tree {

struct RecoverOptions {
  // The folder's name below the parent; empty: "Recover-%Y%m%d%H%M" of `now`,
  // made unique so that neither the folder nor its report exists yet. A name
  // given here may be an existing folder: files are then added beside what it
  // holds, never over it.
  std::string folderName;
  // Largest file on the Destination before volumes; 0: no limit.
  uint64_t sizeLimit = 2147483647;
  // Time that names the folder; 0: the current time.
  time_t now = 0;
  // Called with the progress window and the ticked bytes before the walk,
  // for front ends whose windows show a total.
  std::function<void(ProgressBoxIC& progress, uint64_t totalBytes)> onProgress;
  // The Source's files and devices: a Destination on any of them is refused.
  std::vector<std::string> sourcePaths;
};

// Why the Destination could not be used; with any of these nothing was written.
enum class RecoverSetup {
  Ready,
  OnSource,          // setupPath, the parent, lies on the Source; setupReason says how
  CannotMakeFolder,  // setupPath, the parent, could not be made; setupReason the system's error
  NotAFolder,        // setupPath, the parent, is something else
  CannotWrite,       // setupPath, the parent, takes no new entries; setupReason the system's error
  FolderIsFile,      // setupPath, the recovery folder, exists as something else
  CannotMakeReport,  // setupPath, the report, could not be created; setupReason the system's error
};

struct RecoverResult {
  bool nothingTicked = false;  // nothing was created
  RecoverSetup setup = RecoverSetup::Ready;
  std::string setupPath;
  std::string setupReason;
  ParseCounts selected;        // ticked files, folders and bytes before the walk
  ParseCounts recovered;       // files written to their end (with errors or not) and their bytes
  uint64_t failedFiles = 0;    // files the Destination did not get whole
  bool destinationFull = false;  // the walk ended because the Destination could take no more
  std::string folder;          // the recovery folder
  std::string reportPath;      // the report beside it
  bool reportWritten = false;  // the report reached the Destination whole
  std::vector<std::string> writtenFiles;  // relative to folder, every volume
  uint64_t splitFiles = 0;
  uint64_t errorFiles = 0;
  bool interrupted = false;    // Cancel, or No to a failure question
  std::string exceptionText;   // an unexpected failure ended the walk ("Unknown exception" included)

  bool setupFailed() const { return setup != RecoverSetup::Ready; }
  // Anything short of every ticked file recovered whole and reported.
  bool hadErrors() const {
    return errorFiles > 0 || failedFiles > 0 || interrupted || !exceptionText.empty() || !reportWritten;
  }
};

// The ticked files, folders and bytes of the tree.
ParseCounts countTicked(Map& map, FrTreeInterface* userInterface);

// "Recover-%Y%m%d%H%M" of the local time.
std::string recoverFolderName(time_t now);

// Recovers every ticked entry below parent/<folder> and writes parent/<folder>.txt.
// Failures the user must know about go through userInterface as they happen; the
// result tells the front end what to say afterwards.
RecoverResult recoverTicked(Map& map, const std::string& parent, FrTreeInterface& userInterface,
                            const RecoverOptions& options);

}  // namespace tree
