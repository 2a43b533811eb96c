// A Source from arbitrary bytes through the whole Deep Scan road: every sector
// classifier and the content scanner, the candidate collection and its
// filters, the layout with its boot synthesis, and the tree of every file
// system the Select Partition list offers, walked to the end. Nothing may
// read out of bounds, trip the sanitizers or take time out of proportion.
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "main/DebugLog.h"
#include "session/Analyzer.h"
#include "storage/Driver.h"
#include "storage/ReaderMemory.h"
#include "tree/Parser.h"
#include "storage/Sector.h"

namespace {

constexpr size_t kMaxSourceBytes = 4u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (selectDebugSink("null"), true);
  (void)quiet;
  if (size == 0 || size > kMaxSourceBytes) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  bytes.resize(sectorsFor(bytes.size()) * kSectorSize);
  const uint64_t sectors = bytes.size() / kSectorSize;

  auto driver = std::make_shared<Driver>(std::make_shared<dt::ReaderMemory>(std::move(bytes)), kSectorSize);
  driver->facts().savedLabel = "fuzz";
  driver->facts().usesPartitionTables = true;

  Analyzer analyzer;
  analyzer.reset(driver);
  analyzer.setPatternsFile(TOLVEX_SOURCE_DIR "/data/cbr.files");
  analyzer.scan(0, sectors, nullptr);
  analyzer.createCollectionAndLayout();
  for (const LayoutEntry* entry : analyzer.selectPartitionList()) {
    analyzer.selectFileSystem(entry);
    tree::MapHandle map = analyzer.buildTreeForSelection();
    if (!map) continue;
    std::ostringstream report;
    tree::ParserReport(*map, report, false, nullptr).run();
  }
  return 0;
}
