#pragma once
// The NTFS image the ntfs tests share, made once per run by
// tests/fixtures/make_ntfs_image.sh, and small helpers over it.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "storage/ReaderMemory.h"
#include "storage/Driver.h"
#include "support/TestUtil.h"

namespace ntfstest {

using MemoryReader = dt::ReaderMemory;

struct TestImage {
  testutil::TempDir dir;
  std::string path;
  bool haveFuseFiles = false;
  std::shared_ptr<MemoryReader> reader;
  DriverPtr driver;
  // From the boot sector, read here independently of the code under test.
  uint64_t bytesPerSector = 0;
  uint64_t sectorsPerCluster = 0;
  uint64_t totalSectors = 0;
  uint64_t mftLcn = 0;
  uint32_t recordBytes = 0;

  uint64_t clusterBytes() const { return bytesPerSector * sectorsPerCluster; }
  // A copy of MFT record `n` of the first MFT extent, exactly the record's size.
  std::vector<uint8_t> rawRecord(uint64_t n) const {
    const auto& bytes = reader->bytes();
    auto first = bytes.begin() + static_cast<std::ptrdiff_t>(mftLcn * clusterBytes() + n * recordBytes);
    return std::vector<uint8_t>(first, first + recordBytes);
  }
  std::vector<uint8_t> file(const std::string& name) const { return testutil::readFile(dir.file(name)); }
};

inline const TestImage& image() {
  static std::unique_ptr<TestImage> made = [] {
    auto image = std::make_unique<TestImage>();
    std::string script = testutil::fixture("make_ntfs_image.sh");
    if (testutil::run("'" + script + "' '" + image->dir.path() + "'") != 0) throw std::runtime_error("fixture");
    image->path = image->dir.file("ntfs.img");
    image->haveFuseFiles = std::filesystem::exists(image->dir.file("fuse.ok"));
    auto bytes = testutil::readFile(image->path);
    if (bytes.size() < 512) throw std::runtime_error("image");
    auto le = [&](size_t at, int n) {
      uint64_t v = 0;
      for (int i = n - 1; i >= 0; --i) v = (v << 8) | bytes[at + static_cast<size_t>(i)];
      return v;
    };
    image->bytesPerSector = le(0x0B, 2);
    image->sectorsPerCluster = le(0x0D, 1);
    image->totalSectors = le(0x28, 8);
    image->mftLcn = le(0x30, 8);
    auto perRecord = static_cast<int8_t>(bytes[0x40]);
    image->recordBytes = perRecord < 0 ? 1u << -perRecord
                                       : static_cast<uint32_t>(perRecord * image->bytesPerSector * image->sectorsPerCluster);
    image->reader = std::make_shared<MemoryReader>(std::move(bytes));
    image->driver = std::make_shared<Driver>(image->reader, image->bytesPerSector);
    return image;
  }();
  return *made;
}

}  // namespace ntfstest
