// An NTFS volume image from arbitrary bytes, addressed by its own boot sector
// and the file records a scan would find in it: the $MFT runlist, the tree
// with its links and unlinked records, the reports, every entry's record
// listing and every file's and stream's data (read at offsets and streamed as
// recovery does) must finish without bad reads, sanitizer reports or work
// out of proportion to the image.
#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "main/DebugLog.h"
#include "ntfs/NtfsMapMaker.h"
#include "ondisk/ntfs/NtfsBoot.h"
#include "ondisk/ntfs/NtfsRecord.h"
#include "storage/Driver.h"
#include "storage/ReaderMemory.h"
#include "tree/BuildMap.h"
#include "tree/MapIterator.h"
#include "tree/Parser.h"
#include "tree/Recoverer.h"

namespace {

constexpr uint64_t kSectorBytes = 512;
constexpr size_t kMaxImageBytes = 4u << 20;
constexpr uint64_t kMaxClaimFactor = 64;
constexpr uint64_t kMaxBytesPerFile = 256u << 10;
constexpr uint64_t kDataBudgetFactor = 64;

struct DataBudget {
  uint64_t left;
  bool take(uint64_t bytes) {
    if (bytes > left) return false;
    left -= bytes;
    return true;
  }
};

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
  const uint32_t chunk = 1000;
  for (uint64_t offset = 0; offset < kMaxBytesPerFile && budget.take(chunk);) {
    const int n = map.readElemData(elem, buffer, chunk, offset);
    if (n <= 0) break;
    if (static_cast<uint32_t>(n) > chunk) __builtin_trap();
    offset += static_cast<uint64_t>(n);
  }
  map.readElemData(elem, buffer, sizeof buffer, UINT64_MAX - 10);
}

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (selectDebugSink("null"), true);
  (void)quiet;
  if (size < kSectorBytes || size > kMaxImageBytes) return 0;
  std::vector<uint8_t> image(data, data + size);
  image.resize((image.size() + kSectorBytes - 1) / kSectorBytes * kSectorBytes);
  const uint64_t imageSectors = image.size() / kSectorBytes;

  NTFS_FS_PARAMS params;
  std::optional<NtfsBootParams> boot = decodeNtfsBoot(ConstArray(image.data(), kSectorBytes));
  if (!boot) return 0;
  params = ntfsFsParamsFromBoot(0, *boot);
  if (params.sectorsPerCluster == 0 || params.sectorsPerFileRecord == 0 || params.totalSectors == 0) return 0;
  if (params.totalSectors > imageSectors * kMaxClaimFactor) return 0;

  // The file records a scan would report, as runs.
  std::vector<NtfsRecordRun> runs;
  {
    ntfs::RecordLoggingOff off;
    for (uint64_t lba = 1; lba < imageSectors;) {
      ntfs::FileRecordHeader header;
      ConstArray window(image.data() + lba * kSectorBytes,
                        static_cast<uint32_t>(std::min<uint64_t>(image.size() - lba * kSectorBytes, 4096)));
      if (!ntfs::testFileRecord(window, header)) {
        ++lba;
        continue;
      }
      if (!runs.empty() && runs.back().endLba() == lba && runs.back().recordSectors == header.sectors)
        ++runs.back().count;
      else
        runs.push_back(NtfsRecordRun{static_cast<uint32_t>(lba), static_cast<uint16_t>(header.sectors), 1});
      lba += header.sectors;
    }
  }

  auto driver = std::make_shared<Driver>(std::make_shared<dt::ReaderMemory>(std::move(image)), kSectorBytes);
  std::unique_ptr<tree::NTFSMapImpl> map = tree::createNtfsMap(driver, params, runs, {}, nullptr);
  if (!map) return 0;
  tree::finishMap(*map, nullptr, false);

  std::ostringstream report;
  tree::ParserReport(*map, report, false, nullptr).run();
  tree::ParserReport(*map, report, true, nullptr).run();
  tree::ParserSelect(*map, "").select(tree::ElemRef{tree::KEY_TOP, 0}, true, nullptr);
  tree::ParserFilter(*map, tree::FILTER_HIDE_EMPTY_FOLDERS | tree::FILTER_HIDE_DELETED).run(nullptr);
  DataBudget budget{imageSectors * kSectorBytes * kDataBudgetFactor};
  visitTree(*map, map->rootKey(), budget);
  std::ostringstream fsInfo;
  map->fsInformation(fsInfo);
  map->driveInformation(fsInfo);
  return 0;
}
