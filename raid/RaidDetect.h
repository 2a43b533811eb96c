#pragma once
// Guessing how the members of a disk set were put together (level, RAID5
// layout, member order, block size, where the data starts on each member)
// from what they hold: md superblocks when every member has a consistent one,
// otherwise parity across the members and the structures of the file system
// the assembled set must start with. Members are only read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "raid/StructureChecks.h"
#include "storage/RaidLayout.h"
#include "storage/Reader.h"

namespace raid {

enum class RaidLevel : uint8_t { Jbod, Raid0, Raid5 };
// The driver line's type word: "jbod", "raid0", "raid5".
const char* raidLevelType(RaidLevel level);

// In RaidProposal::order: a RAID5 member the superblocks name but that was not given.
inline constexpr size_t kAbsentMember = SIZE_MAX;

struct RaidProposal {
  RaidLevel level = RaidLevel::Raid0;
  RaidLayout layout = RaidLayout::LeftAsymmetric;  // RAID5 only
  std::vector<size_t> order;  // the members in set order, as indexes into the list given
  uint64_t blockSize = 0;     // RAID0 and RAID5
  uint64_t memberOffset = 0;
  uint64_t memberSize = 0;    // 0: everything after memberOffset
  // Taken from md superblocks of this version ("1.2"); empty when guessed from the contents.
  std::string superblockVersion;
  StructureTally structures;  // what lined up in the assembled set
  double confidence = 0;      // 0 .. 1
};

enum class RaidDetectProblem : uint8_t {
  None,
  TooFewMembers,   // fewer than two
  TooManyMembers,  // more than the content search tries, and no superblocks
  NothingFits,     // no arrangement starts with a file system or a partition table
};

struct RaidDetection {
  std::vector<RaidProposal> proposals;  // the most likely first
  RaidDetectProblem problem = RaidDetectProblem::None;
  // Some members carry md superblocks that do not describe these members as
  // one set (another set, a member missing from a striped set, a layout or
  // data offset a driver line cannot express); the contents decided instead.
  bool superblocksUnusable = false;
  bool parity = false;       // blocks at the same place on every member XOR to zero
  bool sizesDiffer = false;  // the members are not all of one size
};

struct RaidDetectLimits {
  uint64_t readBudget = uint64_t{256} << 20;  // bytes of all members together
  size_t maxProposals = 5;
  size_t maxSearchMembers = 6;  // every order of more members is too many to try
};

RaidDetection detectRaid(const std::vector<dt::ReaderPtr>& members, const RaidDetectLimits& limits = {});

// "id=ID|type=raid5|layout=...|blockSize=...|memberOffset=...|components=A,B,C",
// the members named in set order ("missing" for an absent one); fields that
// hold their default are left out.
std::string raidDriverLine(const RaidProposal& proposal, const std::string& id,
                           const std::vector<std::string>& memberNames);

}  // namespace raid
