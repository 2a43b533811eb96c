#include "gtk/AppState.h"

#include <glib.h>

namespace gtk {

AppState::AppState(Config& configStore)
    : config(configStore), analyzer(&ui), drives(configStore, systemSourceRoots()), destinationChooser(analyzer) {}

SourceRoots systemSourceRoots() {
  SourceRoots roots;
  const char* prefix = g_getenv("TOLVEX_SYSTEM_ROOT");
  if (!prefix || !*prefix) return roots;
  const std::string root = prefix;
  roots.sysBlock = root + roots.sysBlock;
  roots.sysClassBlock = root + roots.sysClassBlock;
  roots.mounts = root + roots.mounts;
  roots.udevData = root + roots.udevData;
  roots.dev = root + roots.dev;
  return roots;
}

}  // namespace gtk
