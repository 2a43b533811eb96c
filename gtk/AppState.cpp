/*
 * Builds the state the windows share and answers whether a write target overlaps the current
 * Source. The Analyzer's driver description yields an "id", which becomes the Source's paths;
 * those paths and the system roots then go to the source guard.
 */
#include "gtk/AppState.h"

#include "storage/Description.h"
#include "storage/VirtualDriver.h"
#include "storage/linux/SourceGuard.h"

namespace gtk {

// Members are built in declaration order, not this list's order: ui exists before analyzer takes
// its address, and virtualDrivers before destinationChooser binds a reference to it.
AppState::AppState(Config& configStore)
    : config(configStore), analyzer(&ui), drives(configStore, systemSourceRoots()), destinationChooser(analyzer, virtualDrivers) {}

bool writesToCurrentSource(const Analyzer& analyzer, const std::vector<std::string>& virtualDrivers,
                           const std::string& target, std::string& why) {
  const std::vector<std::string> sources = currentSourcePaths(analyzer, virtualDrivers);
  // With no Source paths the answer is false and writesToSource is never asked, so why stays
  // untouched.
  return !sources.empty() && writesToSource(target, sources, why, systemSourceRoots());
}

std::vector<std::string> currentSourcePaths(const Analyzer& analyzer, const std::vector<std::string>& virtualDrivers) {
  if (!analyzer.hasDriver()) return {};
  const std::string id = descriptionValue(analyzer.driver().facts().description, "id");
  if (id.empty()) return {};
  return sourcePaths(id, virtualDrivers);
}

}  // namespace gtk
