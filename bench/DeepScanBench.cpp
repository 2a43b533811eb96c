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
#include "DeepScanRun.h"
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
  bench::deepScan(state, image().path());
}
BENCHMARK(BM_DeepScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Cat(benchmark::State& state) {
  if (image().path().empty()) {
    state.SkipWithError("no image");
    return;
  }
  bench::catImage(state, image().path());
}
BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
