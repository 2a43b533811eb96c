// tvx recover SOURCE [SCAN] --fs N [--to DIR] [--path DIR] [--mask MASK] …:
// tick what the options name and recover it as the Recover command does.
#include <glib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/EngineOptions.h"
#include "cli/Options.h"
#include "session/RecoverWords.h"
#include "cli/Source.h"
#include "storage/VirtualDriver.h"
#include "cli/TreeStep.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "recover/RecoverCommand.h"
#include "tree/Parser.h"
#include "tree/PathLookup.h"

namespace cli {

namespace {

// --to DIR as a parent folder and a folder name. "." and ".." (or any path
// ending in them) stand for the folder they name, whose own name the report
// takes; the root folder has no name to give and is refused.
bool splitDestination(const std::string& to, std::string& parent, std::string& name) {
  std::string path = to;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::string last = baseName(path);
  // A link to a folder stands for that folder as well: the files go into it
  // and the report beside it, under the folder's own name.
  struct stat link;
  const bool linkToFolder =
      ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
  if (last == "." || last == ".." || linkToFolder) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) {
      std::fprintf(stderr, "tvx: %s\n", formatText(_("--to %1: %2."), to, std::strerror(errno)).c_str());
      return false;
    }
    path = real;
    std::free(real);
  }
  name = baseName(path);
  if (name.empty() || name == "/" || path == "/") {
    std::fprintf(stderr, "tvx: %s\n", _("--to /: recover into a folder, not into the root folder itself."));
    return false;
  }
  const std::string dir = dirName(path);
  parent = dir.empty() ? "." : dir;
  return true;
}

// A tree with nothing under its root: the file system's structures gave no
// entry at all, which no --path, --mask or filter explains.
bool holdsNothing(tree::Map& map) {
  tree::ElemRef root;
  if (!tree::findEntry(map, "", root)) return true;
  return !map.createIterator(root, false, false)->hasChild();
}

// What tvx says when the walk is over: counts, and what went wrong.
void reportOutcome(const tree::RecoverResult& result) {
  std::printf("%s\n%s\n", result.folder.c_str(), result.reportPath.c_str());
  std::fprintf(stderr, "%s\n",
               formatText(_("Recovered %1 of %2 selected files (%3)."), formatCount(result.recovered.files),
                          formatCount(result.selected.files), formatSize(result.recovered.bytes))
                   .c_str());
  const std::string problems = session::recoverProblemsText(result);
  if (!problems.empty()) std::fprintf(stderr, "%s\n", problems.c_str());
  if (!result.reportWritten) std::fprintf(stderr, "%s\n", _("The report could not be written whole."));
}

}  // namespace

int runRecover(Context& context) {
  const RecoverCommandOptions options = recoverOptions(context.line);
  if (options.sizeLimit && *options.sizeLimit < kMinSizeLimit) {
    std::fprintf(stderr, "tvx: %s\n",
                 formatText(_("--size-limit must be at least %1 bytes."), formatCount(kMinSizeLimit)).c_str());
    return kExitUsage;
  }
  tree::RecoverOptions recover;
  std::string parent = ".";
  if (options.to && !splitDestination(*options.to, parent, recover.folderName)) return kExitUsage;
  recover.sizeLimit = options.sizeLimit ? *options.sizeLimit : fileSizeLimit();
  recover.sourcePaths = sourcePaths(options.tree.fs.scan.source, context.line.global.drivers);

  Analyzer analyzer;
  FilteredTree tree;
  int status = openFilteredTree(context, analyzer, tree);
  if (status != kExitOk) return status;

  tree::ParserSelect(*tree.map, options.mask).select(tree.start, true, context.terminal);
  // What the filter hides is never recovered, even inside a ticked folder.
  if (tree.filterFlags) tree::ParserFilter(*tree.map, tree.filterFlags).run(context.terminal);
  if (interruptRequested()) return kExitCancelled;

  recover.onProgress = [](ProgressBoxIC& box, uint64_t totalBytes) {
    if (auto* terminal = dynamic_cast<TerminalProgress*>(&box)) terminal->setTotal(totalBytes, 1);
  };
  tree::RecoverResult result = tree::recoverTicked(*tree.map, parent, *context.terminal, recover);
  if (result.nothingTicked && holdsNothing(*tree.map)) {
    const std::string fs = context.line.value("--fs");
    std::fprintf(stderr, "tvx: %s\n",
                 formatText(_("File system %1 shows no file or folder: its structures cannot be read (tvx info --fs %1 "
                              "/ tells what failed). Nothing was recovered."),
                            fs)
                     .c_str());
    return kExitFailure;
  }
  if (result.nothingTicked) {
    std::fprintf(stderr, "tvx: %s\n", _("No file matches --path, --mask and the filter: nothing was recovered."));
    return kExitFailure;
  }
  if (result.setupFailed()) {
    std::fprintf(stderr, "tvx: %s\n", session::recoverSetupText(result).c_str());
    return kExitFailure;
  }
  reportOutcome(result);
  if (!result.exceptionText.empty() || result.destinationFull) return kExitFailure;
  if (result.hadErrors()) return kExitCancelled;
  return kExitOk;
}

}  // namespace cli
