// Sequential reading of a 1 GiB image through Driver::readSectors over the
// device reader, in the 256-sector chunks the scanner uses, next to dd reading
// the same image with 128 KiB blocks. The device reader should keep at least
// 90% of dd's throughput. TOLVEX_BENCH_IMAGE names an existing image to use;
// otherwise one is written (real bytes, not sparse) under the temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchImage.h"
#include "storage/Driver.h"
#include "storage/Sector.h"
#include "storage/linux/ReaderDevice.h"

namespace {

constexpr uint64_t kChunkSectors = 256;

const bench::BenchImage& image() {
  static bench::BenchImage made;
  return made;
}

void BM_DriverReadSectors(benchmark::State& state) {
  bench::warmUp(image().path());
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
  bench::warmUp(image().path());
  const std::string command = "dd if='" + image().path() + "' of=/dev/null bs=128K status=none";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("dd failed");
      return;
    }
  }
  int64_t bytes = bench::fileBytes(image().path());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_DdRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
