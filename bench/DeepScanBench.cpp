// A Deep Scan of a 1 GiB image held in the page cache, next to `cat IMAGE >
// /dev/null` of the same image in the same run. The image is a FAT32 volume
// made by mkfs.vfat over random bytes (the old data a formatted disk still
// holds), so every sector goes through every test and the content patterns.
// TOLVEX_BENCH_IMAGE names an existing image to use instead.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scan/Analyzer.h"
#include "storage/Driver.h"
#include "storage/linux/ReaderDevice.h"

namespace {

constexpr uint64_t kImageBytes = 1ULL << 30;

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
    path_ = dir_ + "/scan.img";
    {
      std::ofstream out(path_, std::ios::binary);
      std::mt19937_64 random(7);
      std::vector<uint64_t> block(1 << 17);  // 1 MiB
      for (uint64_t written = 0; written < kImageBytes; written += block.size() * sizeof(uint64_t)) {
        for (uint64_t& word : block) word = random();
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
      }
    }
    std::string mkfs = "PATH=$PATH:/usr/sbin:/sbin mkfs.vfat -F 32 -s 8 '" + path_ + "' >/dev/null 2>&1";
    if (std::system(mkfs.c_str()) != 0) path_.clear();
  }
  ~BenchImage() {
    if (dir_.empty()) return;
    g_remove((dir_ + "/scan.img").c_str());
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
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
  }
}

void BM_DeepScan(benchmark::State& state) {
  if (image().path().empty()) {
    state.SkipWithError("cannot make the image (mkfs.vfat missing?)");
    return;
  }
  warmUp(image().path());
  auto device = std::make_shared<dt::ReaderDevice>();
  if (!device->open(image().path(), true)) {
    state.SkipWithError("cannot open the image");
    return;
  }
  auto driver = std::make_shared<Driver>(device, 512);
  uint64_t found = 0;
  for (auto _ : state) {
    Analyzer analyzer;
    analyzer.reset(driver);
    analyzer.setPatternsFile(std::string(TOLVEX_SOURCE_DIR) + "/data/cbr.files");
    benchmark::DoNotOptimize(analyzer.scan(0, driver->sectorCount(), nullptr));
    found = analyzer.foundFiles().size();
  }
  state.counters["found_files"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * driver->sectorCount() * 512));
}
BENCHMARK(BM_DeepScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Cat(benchmark::State& state) {
  if (image().path().empty()) {
    state.SkipWithError("no image");
    return;
  }
  warmUp(image().path());
  const std::string command = "cat '" + image().path() + "' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("cat failed");
      return;
    }
  }
  GStatBuf info;
  int64_t bytes = g_stat(image().path().c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
