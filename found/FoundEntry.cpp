/*
 * Turns a found file into its tree entry: the first sector from its byte offset, a name from its
 * trimmed "name" attribute or that sector number, and its time when it has one.
 */
#include "found/FoundEntry.h"

#include "storage/Sector.h"

namespace tree::cbr {

uint64_t foundFileLba(const FoundFile& file) { return file.offset / kSectorSize; }

std::string foundFileName(const FoundFile& file) {
  const std::string name = file.name();
  const size_t first = name.find_first_not_of(" \t");
  // For example, "  ab\t" of type "jpg" gives first 2 and last 3, so "ab.jpg"; a blank name at
  // offset 1024 gives "2.jpg".
  std::string shown = first == std::string::npos ? std::to_string(foundFileLba(file))
                                                 : name.substr(first, name.find_last_not_of(" \t") - first + 1);
  return shown + "." + file.type();
}

Elem foundFileEntry(const FoundFile& file) {
  uint32_t time = TIME_UNKNOWN;
  if (!file.time(time)) time = TIME_UNKNOWN;
  Elem entry(foundFileName(file), foundFileLba(file), NONE64, file.size, time);
  entry.setLinkKind(Elem::GOOD);
  return entry;
}

}  // namespace tree::cbr
