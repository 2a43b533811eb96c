#pragma once
// "Save Debug": the in-memory debug log stored as a packed file.
#include <string>

// The file name the save dialog proposes.
constexpr const char* kSaveDebugFileName = "tvx.dbg";

// Only the in-memory sink has anything to save; the command does nothing otherwise.
bool saveDebugAvailable();
// Packs what the in-memory log holds into path. True when there is nothing to
// do (another sink); false when the file could not be written.
bool saveDebug(const std::string& path);
// The translated error text a front end shows when saveDebug() fails.
std::string saveDebugFailureText(const std::string& path);
