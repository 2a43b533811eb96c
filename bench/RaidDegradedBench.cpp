// Sequential reading of a three-member RAID5 set (left-symmetric, 64 KiB
// blocks, 256 MiB of data) through Driver::readSectors in the scanner's
// 256-sector chunks: once with every member, once with the second member
// missing, so every block it held is rebuilt from the other two. The degraded
// set should keep at least half the healthy set's throughput. The members are
// written (random data, real parity) under the temporary folder and removed at
// exit.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchImage.h"
#include "storage/Driver.h"
#include "storage/RaidLayout.h"
#include "storage/ReaderFile.h"
#include "storage/Sector.h"
#include "storage/VirtualReaders.h"

namespace {

constexpr uint64_t kChunkSectors = 256;
constexpr uint64_t kBlock = 64 * 1024;
constexpr size_t kMembers = 3;
constexpr uint64_t kStripes = 2048;  // 128 MiB per member
constexpr RaidLayout kLayout = RaidLayout::LeftSymmetric;

class Members {
 public:
  Members() {
    char* dir = g_dir_make_tmp("tolvex-bench-XXXXXX", nullptr);
    if (!dir) return;
    dir_ = dir;
    g_free(dir);
    std::vector<std::ofstream> out;
    for (size_t m = 0; m < kMembers; ++m) out.emplace_back(path(m), std::ios::binary);
    std::mt19937_64 random(7);
    std::vector<std::vector<uint64_t>> blocks(kMembers, std::vector<uint64_t>(kBlock / 8));
    for (uint64_t stripe = 0; stripe < kStripes; ++stripe) {
      std::vector<uint64_t>& parity = blocks[raid5Place(kLayout, kMembers, stripe, 0).parity];
      std::fill(parity.begin(), parity.end(), 0);
      for (uint64_t d = 0; d + 1 < kMembers; ++d) {
        std::vector<uint64_t>& data = blocks[raid5Place(kLayout, kMembers, stripe, d).member];
        for (size_t i = 0; i < data.size(); ++i) parity[i] ^= data[i] = random();
      }
      for (size_t m = 0; m < kMembers; ++m)
        out[m].write(reinterpret_cast<const char*>(blocks[m].data()), static_cast<std::streamsize>(kBlock));
    }
  }
  ~Members() {
    if (dir_.empty()) return;
    for (size_t m = 0; m < kMembers; ++m) g_remove(path(m).c_str());
    g_rmdir(dir_.c_str());
  }
  Members(const Members&) = delete;
  Members& operator=(const Members&) = delete;

  bool made() const { return !dir_.empty(); }
  std::string path(size_t member) const { return dir_ + "/member" + std::to_string(member); }

 private:
  std::string dir_;
};

const Members& members() {
  static Members made;
  return made;
}

void readSet(benchmark::State& state, bool degraded) {
  if (!members().made()) {
    state.SkipWithError("cannot write the members");
    return;
  }
  dt::ReaderList list;
  for (size_t m = 0; m < kMembers; ++m) {
    bench::warmUp(members().path(m));
    auto file = std::make_shared<dt::ReaderFile>();
    if (!file->open(members().path(m))) {
      state.SkipWithError("cannot open a member");
      return;
    }
    list.push_back(degraded && m == 1 ? nullptr : file);
  }
  auto raid = std::make_shared<dt::ReaderRAID5>();
  if (!raid->setComponents(list, kBlock, kLayout)) {
    state.SkipWithError("cannot build the set");
    return;
  }
  Driver driver(raid, kSectorSize);
  std::vector<uint8_t> buffer(kChunkSectors * kSectorSize);
  const uint64_t sectors = driver.sectorCount();
  for (auto _ : state) {
    for (uint64_t lba = 0; lba + kChunkSectors <= sectors; lba += kChunkSectors) {
      if (!driver.readSectors(lba, kChunkSectors, buffer.data())) {
        state.SkipWithError("read failed");
        return;
      }
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (sectors / kChunkSectors) * buffer.size()));
}

void BM_Raid5Healthy(benchmark::State& state) { readSet(state, false); }
void BM_Raid5Degraded(benchmark::State& state) { readSet(state, true); }
BENCHMARK(BM_Raid5Healthy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Raid5Degraded)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
