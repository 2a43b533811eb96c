// A Deep Scan of a 1 GiB page-cached image packed with real files of many
// types (pictures, archives, audio, video, documents) at sector boundaries with
// random bytes between them, so the content patterns hit often and the
// modules measure file after file; next to `cat IMAGE > /dev/null` of the same
// image in the same run.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchImage.h"
#include "DeepScanRun.h"
#include "session/Analyzer.h"
#include "storage/Driver.h"
#include "storage/Sector.h"
#include "storage/linux/ReaderDevice.h"

namespace {

class PackedImage {
 public:
  PackedImage() {
    char* dir = g_dir_make_tmp("tolvex-bench-XXXXXX", nullptr);
    if (!dir) return;
    dir_ = dir;
    g_free(dir);
    const std::string files = dir_ + "/files";
    const std::string make = std::string(TOLVEX_SOURCE_DIR) + "/tests/fixtures/make_cbr_files.sh '" + files + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return;
    std::vector<std::vector<char>> contents;
    for (const char* name : {"photo.jpg", "restart.jpg", "pic.png", "pic.gif", "le.tif", "plain.zip", "descriptor.zip",
                             "tone.mp3", "sound.wav", "clip.avi", "clip.mp4", "clip.mxf", "audio.wma", "sheet.xls",
                             "Docs.arj", "clip.mpg"}) {
      std::ifstream in(files + "/" + name, std::ios::binary);
      contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    path_ = dir_ + "/packed.img";
    std::ofstream out(path_, std::ios::binary);
    std::mt19937_64 random(7);
    std::vector<char> junk(9 * kSectorSize);  // the widest gap: eight sectors plus the rest of the last one
    uint64_t written = 0;
    for (size_t i = 0; written < bench::kImageBytes; ++i) {
      const std::vector<char>& file = contents[i % contents.size()];
      for (char& c : junk) c = static_cast<char>(random());
      const size_t gap = kSectorSize * (1 + random() % 8) + (kSectorSize - file.size() % kSectorSize) % kSectorSize;
      out.write(file.data(), static_cast<std::streamsize>(file.size()));
      out.write(junk.data(), static_cast<std::streamsize>(gap));
      written += file.size() + gap;
      ++files_;
    }
  }
  ~PackedImage() {
    if (dir_.empty()) return;
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  const std::string& path() const { return path_; }
  uint64_t files() const { return files_; }

 private:
  std::string dir_;
  std::string path_;
  uint64_t files_ = 0;
};

const PackedImage& image() {
  static PackedImage made;
  return made;
}

void BM_DeepScanPackedFiles(benchmark::State& state) {
  if (image().path().empty()) {
    state.SkipWithError("cannot make the image (fixture tools missing?)");
    return;
  }
  bench::deepScan(state, image().path());
  state.counters["placed_files"] = static_cast<double>(image().files());
}
BENCHMARK(BM_DeepScanPackedFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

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
