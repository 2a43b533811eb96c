#pragma once
// The rescue map on disk. Saving never leaves a torn map behind: the text goes
// to a new file beside the map, under a name no file had (so nothing else is
// overwritten), is flushed, renamed over the map and the folder is flushed, so
// after a crash or a power loss the map is either the previous one or the new
// one, whole.
#include <cstdint>
#include <ctime>
#include <string>

#include "clone/BlockMap.h"

namespace rescue {

struct MapState {
  BlockMap blocks;
  uint64_t currentPos = 0;
  char currentStatus = kNonTried;
  unsigned currentPass = 1;
  // The Source the map belongs to, as its heading says; saved with it.
  MapSource source;
};

// What the heading comments of a saved map say about the run.
struct MapHeader {
  std::string program;      // "tvx (Tolvex) v110714"
  std::string commandLine;  // as the user gave it
  time_t startTime = 0;
};

enum class LoadStatus { Loaded, Missing, Failed };

// Reads the map of a Source of `extent` bytes. Missing: no file of that name
// (a new rescue). Failed: error holds a sentence for the user (unreadable,
// not a map, blocks not in whole sectors, blocks past the Source's end).
LoadStatus loadMapFile(const std::string& path, uint64_t extent, MapState& state, std::string& error);

// The state as map text with the heading comments of the header.
std::string mapFileText(const MapState& state, const MapHeader& header, time_t now);

// False with a sentence for the user in error; the previous map is then untouched.
bool saveMapFile(const std::string& path, const MapState& state, const MapHeader& header, std::string& error);

}  // namespace rescue
