#pragma once
// Finding an entry of a tree by the path a person types: "Docs/Sub Folder/a.txt".
#include <string>

#include "tree/Map.h"

namespace tree {

// The ROOT entry for "", "/" or "\\"; otherwise the entry the names lead to,
// separated by "/" or "\\". A name matches exactly, or else ignoring case when
// exactly one entry does. False when a name is not there (or leads through a file).
bool findEntry(Map& map, const std::string& path, ElemRef& out);

}  // namespace tree
