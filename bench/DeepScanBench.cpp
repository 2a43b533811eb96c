// A Deep Scan of a 1 GiB image held in the page cache, next to `cat IMAGE >
// /dev/null` of the same image in the same run. The image is a FAT32 volume
// made by mkfs.vfat over random bytes (the old data a formatted disk still
// holds), so every sector goes through every test and the content patterns.
// TOLVEX_BENCH_IMAGE names an existing image to use instead.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchImage.h"
#include "session/Analyzer.h"
#include "storage/Driver.h"
#include "storage/linux/ReaderDevice.h"

namespace {

const bench::BenchImage& image() {
  static bench::BenchImage made("PATH=$PATH:/usr/sbin:/sbin mkfs.vfat -F 32 -s 8");
  return made;
}

void BM_DeepScan(benchmark::State& state) {
  if (image().path().empty()) {
    state.SkipWithError("cannot make the image (mkfs.vfat missing?)");
    return;
  }
  bench::warmUp(image().path());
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
  bench::warmUp(image().path());
  const std::string command = "cat '" + image().path() + "' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("cat failed");
      return;
    }
  }
  int64_t bytes = bench::fileBytes(image().path());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
