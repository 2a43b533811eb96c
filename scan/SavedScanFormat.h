#pragma once
// Saved scans: what a scan found, written to a packed file and read back so a
// Source need not be scanned twice. The serialisation has no magic number; its
// version field is its only identification.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cbr/FoundFile.h"
#include "scan/ScanExtent.h"
#include "scan/ScanResults.h"

// Version 4 keeps every sector address in 32 bits and is written whenever
// they all fit; version 5 is the same layout with 64-bit sector addresses, for
// scans of Sources past 2 TiB.
inline constexpr uint64_t kSavedScanVersion = 4;
inline constexpr uint64_t kSavedScanVersionWide = 5;

// Appends little-endian numbers and the three escaped forms, which carry a
// 64-bit value in a short field when it fits.
class Serializer {
 public:
  void u8(uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
  void u16(uint16_t v) { le(v, 2); }
  void u32(uint32_t v) { le(v, 4); }
  void u64(uint64_t v) { le(v, 8); }
  void esc8(uint64_t v);
  void esc16(uint64_t v);
  void esc32(uint64_t v);
  void raw(const std::string& bytes) { bytes_ += bytes; }
  const std::string& bytes() const { return bytes_; }

 private:
  void le(uint64_t v, int n);
  std::string bytes_;
};

// A bounded cursor over bytes it does not own. Every read first requires its
// bytes; a read past the end throws std::runtime_error "Unserializer".
class Unserializer {
 public:
  Unserializer(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}
  // Throws unless position + n neither overflows 32 bits nor exceeds the length.
  void require(uint64_t n) const;
  uint8_t u8() { return static_cast<uint8_t>(le(1)); }
  uint16_t u16() { return static_cast<uint16_t>(le(2)); }
  uint32_t u32() { return static_cast<uint32_t>(le(4)); }
  uint64_t u64() { return le(8); }
  // The long form is accepted for any value, also one that would fit the short form.
  uint64_t esc8();
  uint64_t esc16();
  uint64_t esc32();
  std::string raw(uint64_t n);
  size_t position() const { return position_; }
  size_t remaining() const { return length_ - position_; }

 private:
  uint64_t le(int n);
  const uint8_t* bytes_;
  size_t length_;
  size_t position_ = 0;
};

// The serialised content that goes into the packed file.
std::string serializeScan(const ScanExtent& extent, const ScanResults& results, const std::vector<FoundFile>& found);
// Version and extent. False (with version set) for any version but 4 and 5.
bool readScanHeader(Unserializer& in, uint64_t& version, ScanExtent& extent);
// Containers 1-7 and the found files, filled as they are read: after a throw
// they hold what was read before it. Trailing bytes are ignored.
void readScanBody(Unserializer& in, uint64_t version, ScanResults& results, std::vector<FoundFile>& found);
