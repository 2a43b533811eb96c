#pragma once
// What ls and recover share: the tree of --fs, the --hide/--only filter
// applied to it, and the entry --path names.
#include "cli/Commands.h"
#include "session/Analyzer.h"
#include "tree/Elem.h"
#include "tree/Map.h"

namespace cli {

struct FilteredTree {
  tree::MapHandle map;
  int filterFlags = 0;
  tree::ElemRef start;  // the --path entry (the ROOT entry by default)
};

int openFilteredTree(Context& context, Analyzer& analyzer, FilteredTree& out);

}  // namespace cli
