/*
 * Writes the in-memory debug log as a packed file, but only when the in-memory sink is the one
 * selected.
 */
#include "main/SaveDebug.h"

#include "main/ConfigFile.h"
#include "main/DebugLog.h"
#include "main/Intl.h"

bool saveDebugAvailable() { return debugSinkName() == "ostringstream"; }

bool saveDebug(const std::string& path) {
  if (!saveDebugAvailable()) return true;
  DebugLog().flush();
  return writePackedFile(path, debugLogMemoryText());
}

std::string saveDebugFailureText(const std::string& path) { return std::string(_("Cannot write to file:\n")) + path; }
