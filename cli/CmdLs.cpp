// tvx ls SOURCE [SCAN] --fs N [--path DIR] [--hide W,…] [--only W,…]
#include <cstdio>
#include <iostream>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/TreeStep.h"
#include "main/Intl.h"
#include "tree/Parser.h"
#include "tree/ReportHeader.h"

namespace cli {

namespace {

// The listing as JSON: every entry below the starting folder with its path,
// in the walk's order, as one object per line of the "entries" array.
class ParserJson : public tree::Parser {
 public:
  // The base Parser keeps the map as map_, which run walks.
  ParserJson(tree::Map& map, std::FILE* out) : Parser(map), out_(out) {}

  // The opening bracket goes out before the walk, so the output is one JSON object even when the
  // walk stops early.
  void run(tree::ElemRef start, FrTreeInterface* ui) {
    tree::ParseCountsPair counts{};
    tree::IteratorHandle it = tree::createIterator(*map_, start, true, false);
    std::fputs("{\"entries\": [", out_);
    try {
      walkBelow(*it, N_("Creating Report"), ui, counts);
    } catch (const InterruptedException&) {
      interrupted_ = true;
    }
    // The newline before "]" is written only after at least one entry, so an empty listing prints
    // "[]".
    std::fprintf(out_, "%s], \"interrupted\": %s}\n", first_ ? "" : "\n", interrupted_ ? "true" : "false");
  }

  // The do-while writes the current entry before calling next(), so the walk must pass the
  // iterator already on an entry. Called once per folder, with that folder's path.
  void visitEntries(tree::MapIterator& iterator, const tree::PathList& path, tree::ParseCountsPair&) override {
    const std::string folder = tree::pathText(path);
    do {
      std::string status;
      iterator.status(status, true);
      const uint32_t time = iterator.time();
      // Every object but the first is preceded by a comma. The path is the name alone in the
      // starting folder, folder/name below it; directories get a null size and an unknown time is
      // null.
      std::fprintf(out_, "%s\n {\"path\": %s, \"name\": %s, \"directory\": %s, \"size\": %s, \"time\": %s, "
                         "\"status\": %s, \"deleted\": %s, \"unreadable\": %s}",
                   first_ ? "" : ",", jsonString(folder.empty() ? iterator.name() : folder + "/" + iterator.name()).c_str(),
                   jsonString(iterator.name()).c_str(), iterator.isDirectory() ? "true" : "false",
                   iterator.isDirectory() ? "null" : std::to_string(iterator.size()).c_str(),
                   time == tree::TIME_UNKNOWN ? "null" : std::to_string(time).c_str(), jsonString(status).c_str(),
                   iterator.isDeleted() ? "true" : "false", iterator.hasUnreadable() ? "true" : "false");
      first_ = false;
      check();
    } while (iterator.next());
  }

  bool interrupted() const { return interrupted_; }

 private:
  std::FILE* out_;
  bool first_ = true;
  bool interrupted_ = false;
};

}  // namespace

int runLs(Context& context) {
  Analyzer analyzer;
  FilteredTree tree;
  int status = openFilteredTree(context, analyzer, tree);
  if (status != kExitOk) return status;
  // Only the format "json" chooses this output; any other format gets the text report below.
  if (context.line.global.format == "json") {
    ParserJson json(*tree.map, stdout);
    json.run(tree.start, context.terminal);
    std::fflush(stdout);
    // The exit status is cancelled if the walk was interrupted or an interrupt is pending once it
    // returns.
    return json.interrupted() || interruptRequested() ? kExitCancelled : kExitOk;
  }
  tree::writeReportHeader(std::cout, *tree.map, N_("Structural Listing"), tree.filterFlags, tree.filterFlags != 0,
                          true, false, false);
  tree::ParserReport report(*tree.map, std::cout, false, context.terminal);
  report.setShowStatus(true);
  report.runBelow(tree.start);
  std::cout.flush();
  return interruptRequested() ? kExitCancelled : kExitOk;
}

}  // namespace cli
