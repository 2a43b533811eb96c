// tvx ls SOURCE [SCAN] --fs N [--path DIR] [--hide W,…] [--only W,…]
#include <iostream>

#include "cli/Commands.h"
#include "cli/TreeStep.h"
#include "main/Intl.h"
#include "tree/Parser.h"
#include "tree/ReportHeader.h"

namespace cli {

int runLs(Context& context) {
  Analyzer analyzer;
  FilteredTree tree;
  int status = openFilteredTree(context, analyzer, tree);
  if (status != kExitOk) return status;
  tree::writeReportHeader(std::cout, *tree.map, N_("Structural Listing"), tree.filterFlags, tree.filterFlags != 0,
                          true, false, false);
  tree::ParserReport report(*tree.map, std::cout, false, context.terminal);
  report.setShowStatus(true);
  report.runBelow(tree.start);
  std::cout.flush();
  return interruptRequested() ? kExitCancelled : kExitOk;
}

}  // namespace cli
