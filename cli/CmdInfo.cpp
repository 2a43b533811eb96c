// tvx info SOURCE [SCAN] --fs N PATH: the Properties text of one entry.
#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/FsStep.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "tree/PathLookup.h"

namespace cli {

int runInfo(Context& context) {
  Analyzer analyzer;
  tree::MapHandle map;
  int status = openFileSystemTree(context, analyzer, map);
  if (status != kExitOk) return status;
  const std::string& path = context.line.positional.at(1);
  tree::ElemRef ref;
  if (!tree::findEntry(*map, path, ref)) {
    std::fprintf(stderr, "tvx: %s\n", formatText(_("%1: no such file or folder in this file system."), path).c_str());
    return kExitFailure;
  }
  std::ostringstream text;
  map->nodeInformation(text, ref);
  // Names inside the text come from the Source: shown, never obeyed by the terminal.
  std::string out = displayText(text.str(), true);
  if (!out.empty() && out.back() != '\n') out += '\n';
  std::cout << out << std::flush;
  return kExitOk;
}

}  // namespace cli
