/*
 * Builds one test disk image per process and answers questions about it. The constructor runs
 * make_scan_disk.sh into a temporary folder and loads the key=value lines of expected.txt. text,
 * number and the part readers look values up in those lines, and sector reads 512-byte sectors of
 * disk.img. zeroSectors overwrites whole sectors in any image file.
 */
#include "support/ScanDisk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "support/TestUtil.h"

namespace scantest {

// A function-local static: built on the first call and shared afterwards; if the constructor
// throws, the exception reaches the caller and the next call tries again.
const ScanDisk& ScanDisk::get() {
  static const ScanDisk disk;
  return disk;
}

ScanDisk::ScanDisk() {
  // Static so the folder outlives the constructor and is removed only at program exit.
  static testutil::TempDir temp;
  dir_ = temp.path();
  // The script's output goes to make.log in the same folder, keeping it out of the test output.
  int status = testutil::run(testutil::fixture("make_scan_disk.sh") + " " + dir_ + " >" + dir_ + "/make.log 2>&1");
  if (status != 0) throw std::runtime_error("make_scan_disk.sh failed with status " + std::to_string(status));
  std::ifstream in(dir_ + "/expected.txt");
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    // Splits at the first '=', so a value may contain '='; lines without one are skipped, and for
    // a repeated key text returns the first.
    if (eq != std::string::npos) expected_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
}

Sector ScanDisk::sector(uint64_t lba) const {
  std::ifstream in(dir_ + "/disk.img", std::ios::binary);
  Sector bytes(512);
  in.seekg(static_cast<std::streamoff>(lba * 512));
  in.read(reinterpret_cast<char*>(bytes.data()), 512);
  // A short read, such as an lba past the end of the image, throws instead of returning a partly
  // filled sector.
  if (in.gcount() != 512) throw std::runtime_error("cannot read sector " + std::to_string(lba));
  return bytes;
}

std::string ScanDisk::text(const std::string& key) const {
  for (const auto& [k, v] : expected_) {
    if (k == key) return v;
  }
  throw std::runtime_error("fixture did not report " + key);
}

uint32_t ScanDisk::number(const std::string& key) const { return static_cast<uint32_t>(std::stoul(text(key))); }

// A "partN" value is "start size type" with type in hex, e.g. "2048 4096 0c" gives start 2048,
// size 4096, type 12; fields that are missing stay 0.
uint32_t ScanDisk::partStart(int n) const {
  std::istringstream in(text("part" + std::to_string(n)));
  uint32_t start = 0;
  in >> start;
  return start;
}

uint32_t ScanDisk::partSize(int n) const {
  std::istringstream in(text("part" + std::to_string(n)));
  uint32_t start = 0, size = 0;
  in >> start >> size;
  return size;
}

uint8_t ScanDisk::partType(int n) const {
  std::istringstream in(text("part" + std::to_string(n)));
  uint32_t start = 0, size = 0;
  std::string type;
  in >> start >> size >> type;
  return static_cast<uint8_t>(std::stoul(type, nullptr, 16));
}

void zeroSectors(const std::string& path, const std::vector<uint32_t>& lbas) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<char> zeros(512, 0);
  for (uint32_t lba : lbas) {
    // The cast comes before the multiply so the offset is computed in 64 bits; lba * 512 in 32
    // bits would wrap past 8388607.
    f.seekp(static_cast<std::streamoff>(lba) * 512);
    f.write(zeros.data(), zeros.size());
  }
  // Checked once after all writes; ASSERT_TRUE returns from this void function and fails the
  // current test.
  ASSERT_TRUE(f.good());
}

}  // namespace scantest
