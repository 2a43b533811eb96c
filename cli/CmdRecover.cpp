// tvx recover SOURCE [SCAN] --fs N [--to DIR] [--path DIR] [--mask MASK] …:
// tick what the options name and recover it as the Recover command does.
#include <cstdio>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/TreeStep.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "recover/RecoverCommand.h"
#include "tree/Parser.h"

namespace cli {

int runRecover(Context& context) {
  Analyzer analyzer;
  FilteredTree tree;
  int status = openFilteredTree(context, analyzer, tree);
  if (status != kExitOk) return status;

  tree::ParserSelect(*tree.map, context.line.value("--mask", "*")).select(tree.start, true, context.terminal);
  // What the filter hides is never recovered, even inside a ticked folder.
  if (tree.filterFlags) tree::ParserFilter(*tree.map, tree.filterFlags).run(context.terminal);
  if (interruptRequested()) return kExitCancelled;

  tree::RecoverOptions options;
  std::string parent = ".";
  if (context.line.has("--to")) {
    std::string to = context.line.value("--to");
    while (to.size() > 1 && to.back() == '/') to.pop_back();
    options.folderName = baseName(to);
    std::string dir = dirName(to);
    parent = dir.empty() ? "." : dir;
  }
  if (context.line.has("--size-limit")) {
    unsigned long long limit = 0;
    parseUnsigned(context.line.value("--size-limit"), limit);
    options.sizeLimit = limit;
  }
  options.onProgress = [](ProgressBoxIC& box, uint64_t totalBytes) {
    if (auto* terminal = dynamic_cast<TerminalProgress*>(&box)) terminal->setTotal(totalBytes, 1);
  };
  tree::RecoverResult result = tree::recoverTicked(*tree.map, parent, *context.terminal, options);
  if (result.nothingTicked) {
    std::fprintf(stderr, "tvx: %s\n", tree::recoverHintText().c_str());
    return kExitFailure;
  }
  std::printf("%s\n%s\n", result.folder.c_str(), result.reportPath.c_str());
  std::string problems = tree::recoverProblemsText(result);
  std::fprintf(stderr, "%s\n", (problems.empty() ? tree::recoverDoneText(result) : problems).c_str());
  if (!result.exceptionText.empty()) return kExitFailure;
  if (result.interrupted || result.hadErrors()) return kExitCancelled;
  return kExitOk;
}

}  // namespace cli
