// The found-files tree from arbitrary input: a folder description file, a list
// of found files whose offsets, sizes and attribute bytes are anything a
// damaged saved scan could hold, unreadable ranges, and the Source's bytes.
// Building the tree, walking it, reading every file at odd offsets and
// copying it as recovery does must finish without bad reads, sanitizer
// reports, or work out of proportion to the Source.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "found/CbrMapImpl.h"
#include "main/DebugLog.h"
#include "storage/Driver.h"
#include "storage/ReaderMemory.h"
#include "tree/BuildMap.h"
#include "tree/Parser.h"
#include "tree/Recoverer.h"

namespace {

constexpr size_t kMaxTextBytes = 8192;
constexpr size_t kMaxFiles = 64;
constexpr size_t kMaxRanges = 8;
constexpr size_t kMaxImageBytes = 1u << 20;
constexpr uint64_t kMaxBytesPerFile = 64u << 10;

// Takes bytes from the front of the input; short input reads as zeros.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t number(size_t bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= uint64_t{take()} << (8 * i);
    return value;
  }
  std::string text(size_t length) {
    std::string out;
    for (size_t i = 0; i < length && pos_ < size_; ++i) out += static_cast<char>(take());
    return out;
  }
  std::vector<uint8_t> rest() { return std::vector<uint8_t>(data_ + pos_, data_ + size_); }

 private:
  uint8_t take() { return pos_ < size_ ? data_[pos_++] : 0; }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Recovery's sink: counts the bytes, and gives up as a full Destination would
// once the file's share is spent.
class DiscardingRecoverer : public tree::Recoverer {
 public:
  void beginFile(RecoveryItem, const std::vector<std::string>&) override { fileBytes_ = 0; }
  void writeData(const void*, uint32_t length) override {
    fileBytes_ += length;
    if (fileBytes_ > kMaxBytesPerFile) throw Exception("budget spent");
  }
  void endFile() override {}

 private:
  uint64_t fileBytes_ = 0;
};

void readFile(tree::Map& map, const tree::Elem& elem) {
  uint8_t buffer[2000];
  // An odd chunk size so that reads straddle sectors.
  const uint32_t chunk = 1000;
  for (uint64_t offset = 0; offset < kMaxBytesPerFile;) {
    const int n = map.readElemData(elem, buffer, chunk, offset);
    if (n <= 0) break;
    if (static_cast<uint32_t>(n) > chunk) __builtin_trap();  // more than asked for is an overrun
    offset += static_cast<uint64_t>(n);
  }
  map.readElemData(elem, buffer, sizeof buffer, 513);
  map.readElemData(elem, buffer, sizeof buffer, UINT64_MAX - 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (selectDebugSink("null"), true);
  (void)quiet;
  Input input(data, size);
  std::vector<tree::cbr::FolderRecord> folders;
  tree::cbr::parseFolderRecords(input.text(std::min<size_t>(input.number(2), kMaxTextBytes)), folders);

  std::vector<FoundFile> files(std::min<size_t>(input.number(1), kMaxFiles));
  for (FoundFile& file : files) {
    file.offset = input.number(8);
    file.size = input.number(8);
    file.attributes.assign(input.text(input.number(1)));
  }
  std::vector<UnreadableRange> ranges(std::min<size_t>(input.number(1), kMaxRanges));
  for (UnreadableRange& range : ranges) range = UnreadableRange{input.number(4), input.number(4)};
  std::vector<uint8_t> image = input.rest();
  if (image.size() > kMaxImageBytes) image.resize(kMaxImageBytes);
  auto source = std::make_shared<Driver>(std::make_shared<dt::ReaderMemory>(std::move(image)));

  tree::cbr::MapImpl map(source, ranges, files, folders);
  tree::finishMap(map, nullptr, false);

  std::ostringstream report;
  tree::ParserReport(map, report, true, nullptr).run();
  tree::ParserSelect(map, "*.jpeg").select(tree::ElemRef{tree::KEY_TOP, 0}, true, nullptr);
  tree::ParserFilter(map, tree::FILTER_HIDE_EMPTY_FOLDERS | tree::FILTER_HIDE_UNREADABLE).run(nullptr);
  map.driveInformation(report);

  DiscardingRecoverer sink;
  for (const auto& [key, node] : map.nodes()) {
    for (uint32_t i = 0; i < node.count(); ++i) {
      const tree::Elem elem = node.elem(i);
      map.nodeInformation(report, tree::ElemRef{key, i});
      report.str("");
      if (elem.isDirectory()) continue;
      readFile(map, elem);
      try {
        map.recoverElem(sink, {}, elem);
      } catch (const tree::Recoverer::Exception&) {
      }
    }
  }
  return 0;
}
