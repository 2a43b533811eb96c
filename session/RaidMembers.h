#pragma once
// Opening the members of a disk set for RAID work, the one way both front
// ends do it: each named once, each a different file or device, each holding
// at least a sector. What stands in the way comes back for the front end to
// word; the problems both word alike have their sentence here.
#include <cstdint>
#include <string>
#include <vector>

#include "main/InterfaceCallback.h"
#include "raid/RaidDetect.h"
#include "storage/Reader.h"

namespace session {

enum class MemberProblem : uint8_t {
  None,
  TooFew,         // fewer than two members
  BadName,        // a name holding a comma or a bar, which no driver line can hold
  NamedTwice,     // the same name given twice
  SameFile,       // two names for one file or device
  NotBuilt,       // a member could not be opened; the reason has been shown through the window
  NoWholeSector,  // a member holds less than a sector
};

struct MemberCheck {
  MemberProblem problem = MemberProblem::None;
  std::string member;  // the name the problem is about; empty for TooFew
};

// What can be told from the names alone (and what they name on disk), before
// anything is opened. drivers: every virtual driver line; their ids are names too.
MemberCheck checkMemberNames(const std::vector<std::string>& names, const std::vector<std::string>& drivers);

struct OpenedMembers {
  MemberCheck check;
  std::vector<dt::ReaderPtr> readers;  // one per name, in order, when check.problem is None
};

// Checks the names, then opens every member read-only.
OpenedMembers openMembers(const std::vector<std::string>& names, const std::vector<std::string>& drivers,
                          FrTreeInterface* window);

struct MemberDetection {
  MemberCheck check;
  raid::RaidDetection detection;  // meaningful when check.problem is None
};

// Opens the members and guesses how they go together.
MemberDetection detectMemberSet(const std::vector<std::string>& names, const std::vector<std::string>& drivers,
                                FrTreeInterface* window);

// The sentence both front ends show for NamedTwice, SameFile and
// NoWholeSector (translated); empty for the problems each words for its own
// input (TooFew, BadName) and for NotBuilt, whose reason has been shown.
std::string memberProblemSentence(const MemberCheck& check);

}  // namespace session
