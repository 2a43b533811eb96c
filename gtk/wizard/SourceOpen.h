#pragma once
// Opening the row chosen on the source page as the Source.
#include <string>
#include <vector>

#include "main/InterfaceCallback.h"
#include "storage/Driver.h"

namespace gtk {

// description: the row's line without the "ok" marker. Null when it cannot be
// opened (the reason has been shown through ui).
DriverPtr openSourceDriver(const std::string& description, const std::vector<std::string>& virtualDrivers,
                           FrTreeInterface& ui);

}  // namespace gtk
