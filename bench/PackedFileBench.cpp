// Packing and unpacking speed for debug dumps and saved scans of realistic size.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "main/ConfigFile.h"

namespace {

// Debug-log-like text: repeated module prefixes with varying numbers and paths.
std::string logText(size_t bytes) {
  static const char* const lines[] = {"ReaderFile(31): /dev/sdb read ", "Analyzer(212): candidate at LBA ",
                                      "MapImpl(88): node ", "NtfsFileParser(140): record ", "FSs(57): FAT32 at "};
  // A fixed seed makes every run build the same text, so timings and the ratio counter compare
  // across runs.
  std::mt19937 rng(3);
  std::string text;
  text.reserve(bytes + 64);
  while (text.size() < bytes) {
    text += lines[rng() % 5];
    text += std::to_string(rng() % 4000000000u);
    // Two lines in three end in " ok"; the rest carry the longer sector list, so the text repeats
    // but never exactly.
    text += rng() % 3 ? " ok\n" : " sectors 63 2048 16065\n";
  }
  // The last line usually overshoots; trimming makes the input exactly range(0) bytes, which the
  // bytes-processed figure assumes.
  text.resize(bytes);
  return text;
}

void BM_Pack(benchmark::State& state) {
  const std::string data = logText(static_cast<size_t>(state.range(0)));
  std::string image;
  for (auto _ : state) {
    benchmark::DoNotOptimize(packBytes(data, image));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  // Uses the image from the last iteration; e.g. 16 MiB packed into 4 MiB reports 4.
  state.counters["ratio"] = static_cast<double>(data.size()) / static_cast<double>(image.size());
}

void BM_Unpack(benchmark::State& state) {
  const std::string data = logText(static_cast<size_t>(state.range(0)));
  std::string image, back;
  // Packed once before the loop so only unpackBytes is timed.
  packBytes(data, image);
  for (auto _ : state) {
    benchmark::DoNotOptimize(unpackBytes(image, back));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_Pack)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
