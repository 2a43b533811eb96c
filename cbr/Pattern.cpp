/*
 * Checks a signature's place once, at load time, so that matching can compare bytes inside the
 * sector without further checks, then defers to the scan module.
 */
#include "cbr/Pattern.h"
#include "main/Errors.h"

#include <cstring>
#include <stdexcept>

namespace cbr {

void Pattern::setSignature(int32_t signatureOffset, const std::string& bytes) {
  // A negative offset would make the comparison read before the sector.
  const int64_t end = static_cast<int64_t>(signatureOffset) + static_cast<int64_t>(bytes.size());
  // The end is summed in 64 bits; a 60-byte signature at offset 460 ends at 520 and is refused.
  if (signatureOffset < 0 || bytes.size() > static_cast<size_t>(kMaxSignatureLength) || end > kSignatureArea)
    throw InternalError("Patterns(58)");
  offset = signatureOffset;
  signature = bytes;
  signatureLength = static_cast<int32_t>(bytes.size());
}

bool Pattern::matches(const uint8_t* data, size_t length) const {
  if (signatureLength > 0) {
    const size_t end = static_cast<size_t>(offset) + static_cast<size_t>(signatureLength);
    // A sector shorter than the signature's end fails instead of being read past its length.
    if (end > length) return false;
    if (std::memcmp(data + offset, signature.data(), static_cast<size_t>(signatureLength)) != 0) return false;
  }
  return !scanModule || scanModule->check(data, length);
}

}  // namespace cbr
