#pragma once
// The --hide/--only words of ls and recover as the status filter bits of a tree.
#include <string>

namespace cli {

// fsKind is the map's FS_FAT / FS_NTFS / FS_FOUND. False with the reason when
// a word is unknown or does not apply to that kind of tree.
bool filterFlagsFromWords(const std::string& hide, const std::string& only, int fsKind, int& flags,
                          std::string& error);

}  // namespace cli
