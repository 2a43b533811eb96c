#pragma once
// The two timed loops the Deep Scan benchmarks share: a whole Deep Scan of an
// image with the shipped pattern file, and `cat IMAGE >/dev/null` as its peer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "BenchImage.h"
#include "session/Analyzer.h"
#include "storage/Driver.h"
#include "storage/Sector.h"
#include "storage/linux/ReaderDevice.h"

namespace bench {

inline void deepScan(benchmark::State& state, const std::string& path) {
  warmUp(path);
  auto device = std::make_shared<dt::ReaderDevice>();
  if (!device->open(path, true)) {
    state.SkipWithError("cannot open the image");
    return;
  }
  auto driver = std::make_shared<Driver>(device, kSectorSize);
  uint64_t found = 0;
  for (auto _ : state) {
    Analyzer analyzer;
    analyzer.reset(driver);
    analyzer.setPatternsFile(std::string(TOLVEX_SOURCE_DIR) + "/data/cbr.files");
    benchmark::DoNotOptimize(analyzer.scan(0, driver->sectorCount(), nullptr));
    found = analyzer.foundFiles().size();
  }
  state.counters["found_files"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * driver->sectorCount() * kSectorSize));
}

inline void catImage(benchmark::State& state, const std::string& path) {
  warmUp(path);
  const std::string command = "cat '" + path + "' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("cat failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fileBytes(path));
}

}  // namespace bench
