#pragma once
// Opening the Source a command names, and where tvx looks for the machine's
// devices.
#include <memory>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "main/Config.h"
#include "session/SourceOpen.h"
#include "storage/Driver.h"
#include "storage/linux/MountTable.h"

namespace cli {

// The process-wide configuration store that start-up fills from the file
// beside the executable ("Hidden Devices" and the like).
Config& programConfig();

// Opens source (an image file, a block device or the id of a --driver line)
// read-only, with the facts the wizard records for an opened Source.
// Null when it cannot be opened or holds no whole sector; the reason has then
// been shown once through the terminal (when context has one) and is also in error.
std::shared_ptr<Driver> openSource(const std::string& source, const Context& context, std::string& error);

// Refuses (with the sentence shown) a path about to be written that would
// change the Source; what refuses tells which option named the path.
bool refuseIfOnSource(const std::string& path, const std::string& what, const Context& context);

// Whether a --driver line has this id, and a --driver line as the drives
// panel keeps it: the same as for the wizard's virtual drivers.
using session::isDriverId;
using session::listedDriverLine;

}  // namespace cli
