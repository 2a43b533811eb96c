/*
 * Builds what ls and recover work on: the file system's tree map, the --hide/--only filter applied
 * to it, and the entry that --path names. Each step that fails ends the command with its own exit
 * code.
 */
#include "cli/TreeStep.h"

#include <cstdio>

#include "cli/FilterWords.h"
#include "cli/FsStep.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "tree/Parser.h"
#include "tree/PathLookup.h"

namespace cli {

int openFilteredTree(Context& context, Analyzer& analyzer, FilteredTree& out) {
  int status = openFileSystemTree(context, analyzer, out.map);
  if (status != kExitOk) return status;
  std::string error;
  if (!filterFlagsFromWords(context.line.value("--hide"), context.line.value("--only"), out.map->statusFilters(),
                            out.filterFlags, error)) {
    std::fprintf(stderr, "tvx: %s\n", error.c_str());
    return kExitUsage;
  }
  // A filter of zero leaves the tree as it was opened, and the parser is not run.
  if (out.filterFlags) tree::ParserFilter(*out.map, out.filterFlags).run(context.terminal);
  std::string path = context.line.value("--path");
  if (!tree::findEntry(*out.map, path, out.start)) {
    std::fprintf(stderr, "tvx: %s\n", formatText(_("%1: no such file or folder in this file system."), path).c_str());
    return kExitFailure;
  }
  // An interruption still flagged at the end turns an otherwise successful opening into
  // kExitCancelled.
  return interruptRequested() ? kExitCancelled : kExitOk;
}

}  // namespace cli
