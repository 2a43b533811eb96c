#pragma once
// Opening a Source, the one way both front ends do it: the reader, the Driver
// over it and the facts the scan, the analysis and the saved scan consult.
// What went wrong comes back as a problem for the front end to word.
#include <cstdint>
#include <string>
#include <vector>

#include "main/InterfaceCallback.h"
#include "storage/Driver.h"

namespace session {

enum class SourceProblem : uint8_t {
  None,
  Missing,         // the path cannot be looked at (systemError says why)
  Folder,          // the path is a folder
  NotDiskOrImage,  // neither a block device nor a regular file
  Unreadable,      // may not be read (systemError: EACCES, ...)
  BarInName,       // the name cannot be written into a description line
  NotBuilt,        // the reader could not be made; the reason has been shown through the window
  Empty,           // the Source holds no byte
  NoWholeSector,   // the Source holds fewer bytes than one sector
};

struct SourceOpening {
  DriverPtr driver;  // set exactly when problem is None
  SourceProblem problem = SourceProblem::None;
  int systemError = 0;  // errno for Missing and Unreadable
  uint64_t bytes = 0;   // the Source's size once its reader exists
};

// Opens the Source a description line (a row of the drives panel) stands for,
// read-only, and records its facts. drivers: every virtual driver line.
SourceOpening openSourceDescription(const std::string& description, const std::vector<std::string>& drivers,
                                    FrTreeInterface* window);

// Opens the Source a person named: the id of a virtual driver line, or a path,
// which is first checked for being something that can be read. A virtual
// driver is then described as the drives panel lists it (listedDriverLine).
SourceOpening openNamedSource(const std::string& name, const std::vector<std::string>& drivers,
                              FrTreeInterface* window);

// The facts of a Source opened from description; the floppy and whole-disk
// rule looks at the Source's content where the description's type leaves it open.
SourceFacts sourceFacts(const Driver& driver, const std::string& description);

// True when two openings read the same bytes: the same id built from the same
// lines. A virtual driver edited since keeps its id but reads otherwise.
bool readsTheSameSource(const SourceFacts& one, const SourceFacts& other);

// True when one of the virtual driver lines has this id.
bool isDriverId(const std::string& id, const std::vector<std::string>& drivers);

// A virtual driver line as the drives panel keeps it: its own fields with the
// reader's real size and the "custom" marker put at the end.
std::string listedDriverLine(const std::string& line, uint64_t size);

}  // namespace session
