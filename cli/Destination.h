#pragma once
// What the commands that write (clone, save-raw, restore-raw) check before
// they write a byte, and how they open what they write to.
#include <string>
#include <vector>

#include "storage/Reader.h"
#include "storage/linux/MountTable.h"

namespace cli {

// Opens what a Destination description names for writing: a device
// exclusively, which the system refuses while it is mounted or held, or an
// image file (created when missing, never truncated). Null with the system's
// reason in error when that fails.
dt::WriterPtr openDestination(const std::string& description, std::string& error);

// A Pango-marked text as a terminal shows it: tags removed, entities decoded.
std::string plainText(const std::string& markup);

}  // namespace cli
