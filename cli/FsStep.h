#pragma once
// From scan results to the file system a command works on: the Select
// Partition list, the choice made with --fs, and its tree.
#include <string>

#include "cli/Commands.h"
#include "session/Analyzer.h"
#include "tree/Map.h"

namespace cli {

// performScan, then the candidates, the layout and the reconstruction.
int scanAndLayout(Context& context, Analyzer& analyzer);

// The entry --fs names: an index of the Select Partition list (null and
// true for "found"). False with the message shown when it names nothing.
bool chosenFileSystem(const Context& context, const Analyzer& analyzer, const LayoutEntry*& entry, bool& found);

// scanAndLayout and the file system --fs names, which must be one of the
// list (foundRefusal is said when it names "found"). kExitOk with entry set.
int scanAndChoose(Context& context, Analyzer& analyzer, const char* foundRefusal, const LayoutEntry*& entry);

// scanAndLayout, the --fs choice ("found": the files found by their content)
// and its tree. kExitOk with map set, or the exit status.
int openFileSystemTree(Context& context, Analyzer& analyzer, tree::MapHandle& map);

}  // namespace cli
