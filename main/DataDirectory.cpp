/*
 * Keeps one process-wide data folder path and joins names onto it; it stays empty until
 * setDataDirectory runs.
 */
#include "main/DataDirectory.h"

#include "main/Text.h"

namespace {
std::string& store() {
  static std::string directory;
  return directory;
}
}  // namespace

void setDataDirectory(const std::string& directory) { store() = directory; }

const std::string& dataDirectory() { return store(); }

std::string dataFile(const std::string& name) { return joinPath(store(), name); }
