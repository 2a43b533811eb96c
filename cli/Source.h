#pragma once
// Opening the Source a command names, and where tvx looks for the machine's
// devices.
#include <memory>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "main/Config.h"
#include "storage/Driver.h"
#include "storage/linux/MountTable.h"

namespace cli {

// Every Source is read in 512-byte sectors, whatever the device reports.
constexpr uint64_t kSourceSectorSize = 512;

// The process-wide configuration store that start-up fills from the file
// beside the executable ("Hidden Devices" and the like).
Config& programConfig();

// Opens source (an image file, a block device or the id of a --driver line)
// read-only and gives it the properties the wizard gives an opened Source.
// Null when it cannot be opened or holds no whole sector; the reason has then
// been shown once through the terminal (when context has one) and is also in error.
std::shared_ptr<Driver> openSource(const std::string& source, const Context& context, std::string& error);

// Refuses (with the sentence shown) a path about to be written that would
// change the Source; what refuses tells which option named the path.
bool refuseIfOnSource(const std::string& path, const std::string& what, const Context& context);

// True when one of the --driver lines has this id.
bool isDriverId(const std::string& id, const std::vector<std::string>& drivers);

// A --driver line as the drives panel keeps a virtual driver: its own fields
// with the reader's real size and the "custom" marker put at the end.
std::string listedDriverLine(const std::string& line, uint64_t size);

}  // namespace cli
