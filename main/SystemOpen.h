#pragma once
// Opens a file with the application the desktop associates with it.
#include <string>

// True when the opener could be started (not when the file is shown).
bool SystemOpen(const std::string& path);
