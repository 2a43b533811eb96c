/*
 * Default hole handling: the hole's length goes through writeData as zeros, at most 64 KiB per
 * call.
 */
#include "tree/Recoverer.h"

#include <algorithm>

namespace tree {

void Recoverer::writeHole(uint64_t length) {
  static const std::vector<uint8_t> zeros(64 * 1024, 0);
  while (length > 0) {
    const uint32_t n = uint32_t(std::min<uint64_t>(length, zeros.size()));
    writeData(zeros.data(), n);
    length -= n;
  }
}

}  // namespace tree
