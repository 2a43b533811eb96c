/*
 * Carries a command from its scan to the file system it works on. scanAndLayout runs the scan and
 * then the layout. chosenFileSystem resolves --fs to an entry of the Select Partition list, or to
 * "found". scanAndChoose and openFileSystemTree build on those two, the second also selecting the
 * file system and building its tree. Each function returns an exit status and prints its own
 * message to stderr.
 */
#include "cli/FsStep.h"

#include <cstdio>

#include "cli/CommandLine.h"
#include "cli/EngineOptions.h"
#include "cli/ScanStep.h"
#include "main/Intl.h"
#include "main/Text.h"

namespace cli {

int scanAndLayout(Context& context, Analyzer& analyzer) {
  int status = performScan(context, analyzer);
  // Only a failed scan stops here. A stopped scan keeps its hits and is still laid out, and its
  // kExitCancelled is returned below.
  if (status == kExitFailure) return status;
  analyzer.createCollectionAndLayout(analyzerLayoutOptions());
  if (interruptRequested()) return kExitCancelled;
  return status;  // kExitCancelled when the scan itself was stopped
}

bool chosenFileSystem(const Context& context, const Analyzer& analyzer, const LayoutEntry*& entry, bool& found) {
  entry = nullptr;
  found = false;
  std::string fs = context.line.value("--fs");
  // "found" is checked before the number is parsed. In that case entry stays null and found
  // becomes true.
  if (fs == "found") {
    found = true;
    return true;
  }
  unsigned long long index = 0;
  std::vector<const LayoutEntry*> list = analyzer.selectPartitionList();
  // Both a word that is not a number and an index beyond the list fail. With three entries, --fs 3
  // is refused, while --fs 0, 1 and 2 are accepted.
  if (!parseUnsigned(fs, index) || index >= list.size()) {
    std::fprintf(stderr, "tvx: %s\n",
                 formatText(_("There is no file system %1 on this Source (see tvx scan)."), fs).c_str());
    return false;
  }
  entry = list[index];
  return true;
}

int scanAndChoose(Context& context, Analyzer& analyzer, const char* foundRefusal, const LayoutEntry*& entry) {
  int status = scanAndLayout(context, analyzer);
  // Any status other than success, a cancelled scan included, ends the command before --fs is
  // checked.
  if (status != kExitOk) return status;
  bool found = false;
  if (!chosenFileSystem(context, analyzer, entry, found)) return kExitFailure;
  if (found) {
    std::fprintf(stderr, "tvx: %s\n", _(foundRefusal));
    return kExitFailure;
  }
  return kExitOk;
}

int openFileSystemTree(Context& context, Analyzer& analyzer, tree::MapHandle& map) {
  // --fs is required by the command table, so it is always here.
  int status = scanAndLayout(context, analyzer);
  if (status != kExitOk) return status;
  const LayoutEntry* entry = nullptr;
  bool found = false;
  if (!chosenFileSystem(context, analyzer, entry, found)) return kExitFailure;
  // With "found", at least one found file is needed to make a tree.
  if (found && analyzer.foundFiles().empty()) {
    std::fprintf(stderr, "tvx: %s\n", _("No files were found by their content on this Source (see tvx scan)."));
    return kExitFailure;
  }
  // A null entry selects the files found by their content.
  analyzer.selectFileSystem(entry);  // none: "Found Files"
  map = analyzer.buildTreeForSelection();
  if (interruptRequested()) return kExitCancelled;
  if (!map) {
    std::fprintf(stderr, "tvx: %s\n",
                 formatText(_("Cannot build the file and folder listing of file system %1."),
                            context.line.value("--fs"))
                     .c_str());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace cli
