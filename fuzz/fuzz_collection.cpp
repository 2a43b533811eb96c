// The candidate collection over arbitrary scan results: every step, both
// filters, the parameters and the dump must finish without overflow, bad
// reads or sanitizer reports, whatever a damaged or hostile saved scan holds.
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "main/DebugLog.h"
#include "discovery/FsCollection.h"
#include "storage/Driver.h"
#include "storage/ReaderMemory.h"
#include "storage/Sector.h"

namespace {

// The input bytes double as the Source, so the FAT comparisons and root
// searches read something that varies.
using BytesReader = dt::ReaderMemory;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  template <typename T>
  T take() {
    T value{};
    size_t n = std::min(sizeof(T), size_ - std::min(pos_, size_));
    std::memcpy(&value, data_ + pos_, n);
    pos_ += sizeof(T);
    return value;
  }
  // Small LBAs most of the time, so that hits land near each other.
  uint32_t lba() { return take<uint8_t>() % 4 ? take<uint16_t>() : take<uint32_t>(); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void addRecord(ScanResults& r, Input& in) {
  uint32_t lba = in.lba();
  switch (in.take<uint8_t>() % 5) {
    case 0: {
      PartitionTableRecord t;
      t.lba = lba;
      for (auto& s : t.slots) s = {in.take<uint8_t>(), in.lba(), in.lba()};
      r.partitionTables[lba] = t;
      break;
    }
    case 1: {
      BootParams b;
      b.kind = in.take<uint8_t>() % 2 ? FsKind::FAT : FsKind::NTFS;
      b.fat = {in.lba(), in.take<uint8_t>(), in.lba(), in.take<uint16_t>(), in.take<uint16_t>(), in.lba(), in.lba(), in.lba()};
      b.ntfs = {in.take<uint64_t>(), in.take<uint8_t>(), in.take<uint64_t>(), in.take<uint64_t>(), in.take<uint8_t>()};
      r.bootSectors[lba] = {lba, b};
      break;
    }
    case 2: r.fatStarts[lba] = {lba, static_cast<FatType>(in.take<uint8_t>() % 5)}; break;
    case 3:
      r.directoryRuns[lba] = {lba, in.take<uint8_t>(), in.take<uint8_t>() % 2 == 0, in.take<uint8_t>() % 2 == 0,
                              in.lba(), in.lba(), in.lba()};
      break;
    default:
      r.ntfsSystemRecords[lba] = {lba, static_cast<uint8_t>(1 + in.take<uint8_t>() % 3), in.take<uint64_t>(),
                                  in.take<uint64_t>()};
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  selectDebugSink("null");
  Input in(data, size);
  ScanResults results;
  for (int i = 0; i < 256 && !in.empty(); ++i) addRecord(results, in);
  std::vector<uint8_t> disk(data, data + size);
  disk.resize((disk.size() / kSectorSize + 8) * kSectorSize);
  Driver driver(std::make_shared<BytesReader>(std::move(disk)), kSectorSize);
  CreateFSCollectionParameters params(results, driver, 64);
  FsCollection all, thin, kept;
  createFsCollection(all, params);
  filterThinEvidence(thin, all, driver);
  filterKind(kept, thin, driver);
  std::ostringstream dump;
  dumpCollection(dump, all, driver);
  for (const FsCandidate& cand : all.candidates()) makeFsParamsForCandidate(cand, driver);
  return 0;
}
