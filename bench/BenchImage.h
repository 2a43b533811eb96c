#pragma once
// The 1 GiB image the whole-Source benchmarks read: TOLVEX_BENCH_IMAGE names an
// existing one; otherwise real (not sparse) random bytes are written under the
// temporary folder, optionally formatted by a command, and removed at exit.
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace bench {

constexpr uint64_t kImageBytes = 1ULL << 30;

class BenchImage {
 public:
  // format: a shell command run with the image path appended (empty: none).
  explicit BenchImage(const std::string& format = std::string()) {
    if (const char* given = std::getenv("TOLVEX_BENCH_IMAGE")) {
      path_ = given;
      return;
    }
    char* dir = g_dir_make_tmp("tolvex-bench-XXXXXX", nullptr);
    if (!dir) return;
    dir_ = dir;
    g_free(dir);
    path_ = dir_ + "/bench.img";
    {
      std::ofstream out(path_, std::ios::binary);
      std::mt19937_64 random(42);
      std::vector<uint64_t> block(1 << 17);  // 1 MiB
      for (uint64_t written = 0; written < kImageBytes; written += block.size() * sizeof(uint64_t)) {
        for (uint64_t& word : block) word = random();
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
      }
    }
    if (!format.empty() && std::system((format + " '" + path_ + "' >/dev/null 2>&1").c_str()) != 0) path_.clear();
  }
  ~BenchImage() {
    if (dir_.empty()) return;
    g_remove((dir_ + "/bench.img").c_str());
    g_rmdir(dir_.c_str());
  }
  BenchImage(const BenchImage&) = delete;
  BenchImage& operator=(const BenchImage&) = delete;

  // Empty when the image could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

// Reads the whole file once so every reader starts from the same page-cache state.
inline void warmUp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
  }
}

// The size of a file in bytes (0 when it cannot be read).
inline int64_t fileBytes(const std::string& path) {
  GStatBuf info;
  return g_stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

}  // namespace bench
