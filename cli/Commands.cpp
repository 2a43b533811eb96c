/*
 * Maps a command name to its run function through a static map that is built on the first call. It
 * returns null for any name the map does not contain.
 */
#include "cli/Commands.h"

#include <map>

namespace cli {


CommandFunction findCommandFunction(const std::string& name) {
  static const std::map<std::string, CommandFunction> table = {
      {"sources", runSources},
      {"scan", runScan},
      {"view", runView},
      {"ls", runLs},
      {"info", runInfo},
      {"recover", runRecover},
      {"clone", runClone},
      {"save-raw", runSaveRaw},
      {"restore-raw", runRestoreRaw},
  };
  auto it = table.find(name);
  return it == table.end() ? nullptr : it->second;
}

}  // namespace cli
