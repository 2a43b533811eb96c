#pragma once
// The --hide/--only words of ls and recover as the status filter bits of a tree.
#include <string>
#include <vector>

#include "tree/StatusFilter.h"

namespace cli {

// criteria: the tree's own (Map::statusFilters). False with the reason when a
// word is unknown or does not apply to that kind of tree.
bool filterFlagsFromWords(const std::string& hide, const std::string& only,
                          const std::vector<tree::StatusFilter>& criteria, int& flags, std::string& error);

}  // namespace cli
