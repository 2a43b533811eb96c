#include "gtk/wizard/SourceOpen.h"

#include "main/Intl.h"
#include "main/Text.h"
#include "session/SourceOpen.h"
#include "storage/Description.h"

namespace gtk {

DriverPtr openSourceDriver(const std::string& description, const std::vector<std::string>& virtualDrivers,
                           FrTreeInterface& ui) {
  const session::SourceOpening opening = session::openSourceDescription(description, virtualDrivers, &ui);
  if (opening.driver) return opening.driver;
  // A reader that could not be made has shown its reason; an empty Source
  // holds no whole sector either.
  if (opening.problem == session::SourceProblem::Empty || opening.problem == session::SourceProblem::NoWholeSector)
    ui.message(false, formatText(_("%1: the Source holds no whole sector (%2 bytes)"),
                                 descriptionValue(description, "id"), std::to_string(opening.bytes)),
               false, nullptr);
  return nullptr;
}

}  // namespace gtk
