#include "gtk/CloneTarget.h"

#include "main/Intl.h"
#include "main/Text.h"
#include "storage/Description.h"
#include "storage/linux/SourceGuard.h"

namespace gtk {

std::string cloneTargetRefusal(const AppState& state, const std::string& description) {
  const std::string target = descriptionValue(description, "id");
  std::string why;
  // A clone overwrites whole sectors: no answer to a question makes that safe for the Source.
  if (writesToCurrentSource(state.analyzer, state.virtualDrivers, target, why))
    return why + " " + _("Nothing was written.");
  for (const MountEntry& mount : mountsOf(target, systemSourceRoots()))
    return formatText(_("%1 is in use: %2 is mounted at %3. Nothing was written."), target, mount.device,
                      mount.mountPoint);
  return std::string();
}

}  // namespace gtk
