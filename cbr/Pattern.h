#pragma once
// One record of the pattern file: where a type's signature sits in a sector,
// which modules test and measure it, and how large such a file may be.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cbr/FileModule.h"

namespace cbr {

inline constexpr uint64_t kDefaultMaxSize = 100000000;
inline constexpr int32_t kMaxSignatureLength = 64;
// Signatures are tested inside the sector being scanned and never beyond it.
inline constexpr int32_t kSignatureArea = 512;

struct Pattern {
  std::string type;
  int32_t offset = 0;
  std::string signature;
  int32_t signatureLength = 0;
  FileModulePtr scanModule;
  FileModulePtr analyzeModule;
  uint64_t maxSize = kDefaultMaxSize;

  // Throws InternalError "Patterns(58)" when the bytes would not lie inside
  // the first 512 bytes of a sector or are longer than 64.
  void setSignature(int32_t signatureOffset, const std::string& bytes);
  // The signature (if any) is at its place and the scan module (if any) accepts the sector.
  bool matches(const uint8_t* data, size_t length) const;
};

}  // namespace cbr
