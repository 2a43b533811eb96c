#include "gtk/wizard/CloneTarget.h"

#include "storage/Description.h"
#include "storage/linux/SourceGuard.h"

namespace gtk {

std::string cloneTargetRefusal(const AppState& state, const std::string& description) {
  const std::string target = descriptionValue(description, "id");
  // A clone overwrites whole sectors: no answer to a question makes that safe for the Source.
  return writeRefusal(target, currentSourcePaths(state.analyzer, state.virtualDrivers), systemSourceRoots());
}

}  // namespace gtk
