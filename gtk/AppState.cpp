#include "gtk/AppState.h"

#include <glib.h>

#include "storage/Description.h"
#include "storage/VirtualDriver.h"
#include "storage/linux/SourceGuard.h"

namespace gtk {

AppState::AppState(Config& configStore)
    : config(configStore), analyzer(&ui), drives(configStore, systemSourceRoots()), destinationChooser(analyzer, virtualDrivers) {}

std::string systemRoot() {
  const char* prefix = g_getenv("TOLVEX_SYSTEM_ROOT");
  return prefix ? prefix : "";
}

bool writesToCurrentSource(const Analyzer& analyzer, const std::vector<std::string>& virtualDrivers,
                           const std::string& target, std::string& why) {
  if (!analyzer.hasDriver()) return false;
  const std::string id = descriptionValue(analyzer.driver().properties().get("OPTIONS"), "id");
  return !id.empty() && writesToSource(target, sourcePaths(id, virtualDrivers), why, systemSourceRoots());
}

SourceRoots systemSourceRoots() {
  SourceRoots roots;
  const std::string root = systemRoot();
  if (root.empty()) return roots;
  roots.sysBlock = root + roots.sysBlock;
  roots.sysClassBlock = root + roots.sysClassBlock;
  roots.mounts = root + roots.mounts;
  roots.udevData = root + roots.udevData;
  roots.dev = root + roots.dev;
  return roots;
}

}  // namespace gtk
