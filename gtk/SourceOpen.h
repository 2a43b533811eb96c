#pragma once
// Opening the row chosen on the source page as the Source: its reader, the
// Driver over it and the properties the scan, the analysis and the saved
// scan consult.
#include <string>
#include <vector>

#include "main/InterfaceCallback.h"
#include "storage/Driver.h"

namespace gtk {

// description: the row's line without the "ok" marker; treePath: the ids from
// the top of the panel down to the row. Null when it cannot be opened (the
// reason has been shown through ui).
DriverPtr openSourceDriver(const std::string& description, const std::string& treePath,
                           const std::vector<std::string>& virtualDrivers, FrTreeInterface& ui);

}  // namespace gtk
