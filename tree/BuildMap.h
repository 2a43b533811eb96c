#pragma once
// Building the tree of the file system the user picked. The common phases
// (progress window, "Analyzing Found Files", "Finishing Tree", cancellation)
// live here; each file system registers how its map is made.
#include <functional>
#include <memory>
#include <vector>

#include "cbr/FoundFile.h"

#include "main/InterfaceCallback.h"
#include "ondisk/FsTypes.h"
#include "ondisk/VolumeParams.h"
#include "scan/ScanResults.h"
#include "storage/Driver.h"
#include "tree/Map.h"

namespace tree {

// What a file system's maker gets.
struct MapBuildContext {
  DriverPtr source;
  const VolumeParams& params;  // the volume; no volume for a tree not tied to one
  const ScanResults& results;
  bool analyzeFats;
  InterfaceCallback* progress;  // the "Building Tree" window; setText(2, ...) renames its phase
  FrTreeInterface& userInterface;
  // The files found by their content, for the tree made of them; null otherwise.
  const std::vector<FoundFile>* foundFiles;
};

struct MapMaker {
  // Makes the map with the progress callback attached; null (after telling the
  // user why) when the file system cannot be built. A Cancel while it runs ends
  // the build without a map.
  std::function<std::unique_ptr<Map>(MapBuildContext& context)> create;
  // Whether links are built right after creation, before the found items are
  // added (a Cancel there still keeps the map).
  bool buildLinksFirst = false;
  // How the list of file systems names a tree not tied to one volume: its
  // name and what it covers, untranslated ("Found Files", "Raw Sectors").
  // Null for a volume's tree, which the analysis' table of kinds names.
  const char* name = nullptr;
  const char* coverage = nullptr;
};

// The names registered with the maker of kind; nulls when none are.
struct MapNames {
  const char* name = nullptr;
  const char* coverage = nullptr;
};
MapNames mapNames(FsKind kind);

// Replaces the maker of a kind (FsKind::FAT, FsKind::NTFS, FsKind::Found).
void registerMapMaker(FsKind kind, MapMaker maker);

// Empty handle when no maker is registered for kind (logged as
// "MapInterface(…)") or the maker gave up. The map built so far is returned
// whatever phase a Cancel ended.
MapHandle buildMap(FsKind kind, DriverPtr source, const VolumeParams& params, const ScanResults& results, bool analyzeFats,
                   FrTreeInterface& userInterface, const std::vector<FoundFile>* foundFiles = nullptr);

// The phases after creation, shared with makers that build outside buildMap
// (found files): "Analyzing Found Files", then "Finishing Tree".
void finishMap(Map& map, InterfaceCallback* progress, bool buildLinksFirst);

}  // namespace tree
