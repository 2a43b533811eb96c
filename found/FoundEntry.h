#pragma once
// How one found file shows in the found-files tree: its name from what its
// format told (or from its place on the Source), its time, its first sector.
#include <string>

#include "cbr/FoundFile.h"
#include "tree/Elem.h"

namespace tree::cbr {

// First sector of the file on the Source (its byte offset / 512).
uint64_t foundFileLba(const FoundFile& file);
// The "name" attribute without leading and trailing blanks and tabs, or the
// first sector in decimal when that leaves nothing; then "." and the type
// ("t"; a file without one gets a name ending in ".").
std::string foundFileName(const FoundFile& file);
// A file entry: that name, Address = the first sector, Index all ones, the
// file's size, its "time" (unknown without one), link kind GOOD.
Elem foundFileEntry(const FoundFile& file);

}  // namespace tree::cbr
