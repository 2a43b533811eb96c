#pragma once
// What the tree fuzz targets do with a built tree: visit every entry of every
// node once, with its details, its own sector and the data of files both as
// the viewer reads it and as recovery streams it, within a budget of bytes.
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tree/Map.h"
#include "tree/Parser.h"
#include "tree/Recoverer.h"

namespace fuzztree {

// Every file may claim the whole data area, so the bytes read back are
// budgeted per input (and per file, so that later files get their turn):
// the work the engine does per byte is what is under test, not its count.
constexpr uint64_t kDataBudgetFactor = 64;
constexpr uint64_t kMaxBytesPerFile = 256u << 10;

struct DataBudget {
  uint64_t left;
  bool take(uint64_t bytes) {
    if (bytes > left) return false;
    left -= bytes;
    return true;
  }
};

// Recovery's sink: counts the bytes and gives up, as a full Destination
// would, once the file's share of the budget is spent.
class DiscardingRecoverer : public tree::Recoverer {
 public:
  explicit DiscardingRecoverer(DataBudget& budget) : budget_(budget) {}
  void beginFile(RecoveryItem, const std::vector<std::string>&) override { fileBytes_ = 0; }
  void writeData(const void*, uint32_t length) override {
    fileBytes_ += length;
    if (fileBytes_ > kMaxBytesPerFile || !budget_.take(length)) throw Exception("budget spent");
  }
  void endFile() override {}

 private:
  DataBudget& budget_;
  uint64_t fileBytes_ = 0;
};

void readFile(tree::Map& map, const tree::Elem& elem, DataBudget& budget) {
  uint8_t buffer[4096];
  // An odd chunk size so reads straddle sector and cluster boundaries.
  const uint32_t chunk = 1000;
  for (uint64_t offset = 0; offset < kMaxBytesPerFile && budget.take(chunk);) {
    const int n = map.readElemData(elem, buffer, chunk, offset);
    if (n <= 0) break;
    if (static_cast<uint32_t>(n) > chunk) __builtin_trap();  // more than asked for is an overrun
    offset += static_cast<uint64_t>(n);
  }
  // Far past the end must answer, not wrap round to the start.
  map.readElemData(elem, buffer, sizeof buffer, UINT64_MAX - 10);
}

// Visits every entry of every node once: its details, its own sector, and
// the data of files both as the viewer reads it and as recovery streams it.
void visitTree(tree::Map& map, uint64_t rootKey, DataBudget& budget) {
  std::set<uint64_t> entered;
  std::vector<uint64_t> pending{rootKey};
  DiscardingRecoverer sink(budget);
  std::ostringstream info;
  while (!pending.empty()) {
    const uint64_t key = pending.back();
    pending.pop_back();
    if (!entered.insert(key).second) continue;
    tree::Node* node = map.getNode(key);
    if (!node) continue;
    // getNode on a child may add entries here; walk a copy.
    const std::vector<tree::Elem> elems = node->Elems;
    for (uint32_t i = 0; i < elems.size(); ++i) {
      const tree::Elem& elem = elems[i];
      map.nodeInformation(info, tree::ElemRef{key, i});
      info.str("");
      map.elemLba(elem.Address);
      if (elem.isDirectory()) {
        pending.push_back(elem.Address);
      } else if (!elem.isPseudo()) {
        readFile(map, elem, budget);
        try {
          map.recoverElem(sink, {}, elem);
        } catch (const tree::Recoverer::Exception&) {
        }
      }
    }
  }
}

// The reports, ticking, the filter, every entry and the information texts of
// a built tree over an image of imageBytes.
inline void exerciseTree(tree::Map& map, uint64_t rootKey, uint64_t imageBytes) {
  std::ostringstream report;
  tree::ParserReport(map, report, false, nullptr).run();
  tree::ParserReport(map, report, true, nullptr).run();
  tree::ParserSelect(map, "").select(tree::ElemRef{tree::KEY_TOP, 0}, true, nullptr);
  tree::ParserFilter(map, tree::FILTER_HIDE_EMPTY_FOLDERS | tree::FILTER_HIDE_DELETED).run(nullptr);
  DataBudget budget{imageBytes * kDataBudgetFactor};
  visitTree(map, rootKey, budget);
  std::ostringstream fsInfo;
  map.fsInformation(fsInfo);
  map.driveInformation(fsInfo);
}

}  // namespace fuzztree
