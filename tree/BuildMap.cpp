/*
 * Keeps one table of map makers keyed by file system kind and drives the build of a single map
 * through it. buildMap looks up the maker, opens a "Building Tree" progress window and hands the
 * maker a context. finishMap then runs the shared phases on the new map: an optional early linking
 * pass, adding the unlinked entries, and a final linking pass. The progress callback is attached
 * to the map only for these phases, and a scope guard removes it however finishMap ends. A Cancel
 * during creation gives an empty handle, while a Cancel in a later phase only ends that phase.
 */
#include "tree/BuildMap.h"

#include <map>

#include "main/DebugLog.h"
#include "main/Intl.h"

namespace tree {

namespace {
std::map<FsKind, MapMaker>& makers() {
  // Built on first use, so a registration made during static initialisation finds the table ready
  // in any order of translation units.
  static std::map<FsKind, MapMaker> table;
  return table;
}

// The progress window goes away with the build; the map must not keep it.
struct DetachCallback {
  Map& map;
  ~DetachCallback() { map.setInterfaceCallback(nullptr); }
};

void setPhase(InterfaceCallback* progress, const char* name) {
  // A null callback means there is no window. Names are marked with N_ and translated here, when
  // they are shown.
  if (progress) progress->setText(kProgressTitle, _(name));
}
}  // namespace

// operator[] inserts or overwrites, so registering a kind twice keeps only the last maker.
void registerMapMaker(FsKind kind, MapMaker maker) { makers()[kind] = std::move(maker); }

MapNames mapNames(FsKind kind) {
  auto found = makers().find(kind);
  if (found == makers().end()) return {};
  return {found->second.name, found->second.coverage};
}

// The map keeps the callback only until this returns, including when a non-cancel exception leaves
// it.
void finishMap(Map& map, InterfaceCallback* progress, bool buildLinksFirst) {
  map.setInterfaceCallback(progress);
  DetachCallback detach{map};
  bool skipFoundItems = false;
  if (buildLinksFirst) {
    try {
      map.buildLinks();
    } catch (const InterruptedException&) {
      // Cancelling the early linking skips the found-items phase, but "Finishing Tree" still runs.
      skipFoundItems = true;
    }
  }
  if (!skipFoundItems) {
    setPhase(progress, N_("Analyzing Found Files"));
    try {
      map.addUnlinkedEntries();
    } catch (const InterruptedException&) {
    }
  }
  setPhase(progress, N_("Finishing Tree"));
  try {
    // The final pass links whatever nodes are still pending. A Cancel here is swallowed so the map
    // built so far is kept.
    map.buildLinks();
  } catch (const InterruptedException&) {
  }
}

MapHandle buildMap(FsKind kind, DriverPtr source, const VolumeParams& params, const ScanResults& results, bool analyzeFats,
                   FrTreeInterface& userInterface, const std::vector<FoundFile>* foundFiles) {
  auto found = makers().find(kind);
  // An entry registered without create, for example one that only supplies names, counts as no
  // maker.
  if (found == makers().end() || !found->second.create) {
    DebugLog() << "MapInterface(16): " << "no tree for file system kind " << int(kind) << "\n";
    return MapHandle();
  }
  const MapMaker& maker = found->second;
  // progressBox owns the window until buildMap returns, and progress only borrows it.
  std::shared_ptr<ProgressBoxIC> progressBox = userInterface.createProgress(_("Building Tree"));
  InterfaceCallback* progress = progressBox.get();
  MapBuildContext context{std::move(source), params, results, analyzeFats, progress, userInterface, foundFiles};
  MapHandle handle;
  try {
    std::unique_ptr<Map> map = maker.create(context);
    // The maker has already told the user why it returned null.
    if (!map) return MapHandle();
    handle = MapHandle(std::move(map));
  } catch (const InterruptedException&) {
    // Cancelling during creation destroys the partly built map along with its unique_ptr.
    return MapHandle();
  }
  finishMap(*handle, progress, maker.buildLinksFirst);
  return handle;
}

}  // namespace tree
