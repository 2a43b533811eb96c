#include "main/TmpFiles.h"

#include <glib/gstdio.h>

#include "main/DebugLog.h"

TmpFiles::~TmpFiles() {
  for (const std::string& path : paths_) {
    // A file still open in a viewer may refuse to go; the others still should.
    if (g_remove(path.c_str()) != 0) DebugLog() << "TmpFiles(18): " << path << "\n";
  }
  paths_.clear();
}
