#pragma once
// The partitioned disk made once per test run by make_scan_disk.sh, with what
// the real tools reported about it, and sector access for the tests.
#include <cstdint>
#include <string>
#include <vector>

#include "main/Array.h"

namespace scantest {

using Sector = std::vector<uint8_t>;

class ScanDisk {
 public:
  // Builds the image on first use; fails the calling test when the tools are missing.
  static const ScanDisk& get();

  Sector sector(uint64_t lba) const;
  std::string imagePath() const { return dir_ + "/disk.img"; }
  // A value reported by the tools (expected.txt); throws when the key is absent.
  std::string text(const std::string& key) const;
  uint32_t number(const std::string& key) const;
  // "partN=start size type" split up.
  uint32_t partStart(int n) const;
  uint32_t partSize(int n) const;
  uint8_t partType(int n) const;

 private:
  ScanDisk();
  std::string dir_;
  std::vector<std::pair<std::string, std::string>> expected_;
};

// Zeroes whole sectors of an image file in place, as damage does.
void zeroSectors(const std::string& path, const std::vector<uint32_t>& lbas);

inline ConstArray view(const Sector& s) { return ConstArray(s.data(), static_cast<uint32_t>(s.size())); }
inline Array edit(Sector& s) { return Array(s.data(), static_cast<uint32_t>(s.size())); }

}  // namespace scantest
