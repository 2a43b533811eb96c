#pragma once
// Making the found-files tree for buildMap.
#include "tree/BuildMap.h"

namespace tree::cbr {

// The maker buildMap uses for FsKind::Found: the tree over the Source and the
// context's found files, its folders from the data directory's "cbr.directories".
// Without a found-files list there is no tree.
MapMaker foundMapMaker();
// registerMapMaker(FsKind::Found, foundMapMaker()).
void registerFoundMapMaker();

}  // namespace tree::cbr
