#pragma once
// A proposal read from the md superblocks of the members, when they describe
// the given members as one set a driver line can express.
#include <optional>
#include <vector>

#include "raid/RaidDetect.h"

namespace raid {

// Empty when no member has a superblock (unusable stays false) or when the
// superblocks found cannot be used (unusable is set).
std::optional<RaidProposal> proposalFromSuperblocks(const std::vector<dt::ReaderPtr>& members, bool& unusable);

}  // namespace raid
