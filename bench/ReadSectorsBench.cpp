// Sequential reading of a 1 GiB image through Driver::readSectors over the
// device reader, in the 256-sector chunks the scanner uses, next to dd reading
// the same image with 128 KiB blocks. The device reader should keep at least
// 90% of dd's throughput. TOLVEX_BENCH_IMAGE names an existing image to use;
// otherwise one is written (real bytes, not sparse) under the temporary folder.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "storage/Driver.h"
#include "storage/linux/ReaderDevice.h"

namespace {

constexpr uint64_t kImageBytes = 1ULL << 30;
constexpr uint64_t kChunkSectors = 256;
constexpr uint64_t kSectorSize = 512;

class BenchImage {
 public:
  BenchImage() {
    if (const char* given = std::getenv("TOLVEX_BENCH_IMAGE")) {
      path_ = given;
      return;
    }
    char* dir = g_dir_make_tmp("tolvex-bench-XXXXXX", nullptr);
    if (!dir) return;
    dir_ = dir;
    g_free(dir);
    path_ = dir_ + "/bench.img";
    std::ofstream out(path_, std::ios::binary);
    std::mt19937_64 random(42);
    std::vector<uint64_t> block(1 << 17);  // 1 MiB
    for (uint64_t written = 0; written < kImageBytes; written += block.size() * sizeof(uint64_t)) {
      for (uint64_t& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }
  ~BenchImage() {
    if (dir_.empty()) return;
    g_remove(path_.c_str());
    g_rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

const BenchImage& image() {
  static BenchImage made;
  return made;
}

void warmUp(const std::string& path) {
  // Both readers start from the same page-cache state: everything cached.
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
  }
}

void BM_DriverReadSectors(benchmark::State& state) {
  warmUp(image().path());
  auto device = std::make_shared<dt::ReaderDevice>();
  if (!device->open(image().path(), true)) {
    state.SkipWithError("cannot open the image");
    return;
  }
  Driver driver(device, kSectorSize);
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
BENCHMARK(BM_DriverReadSectors)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_DdRead(benchmark::State& state) {
  warmUp(image().path());
  const std::string command = "dd if='" + image().path() + "' of=/dev/null bs=128K status=none";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("dd failed");
      return;
    }
  }
  GStatBuf info;
  int64_t bytes = g_stat(image().path().c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_DdRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
