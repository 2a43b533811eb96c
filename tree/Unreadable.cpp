/*
 * Writes and recognises the unreadable fill. Both functions walk the buffer in 12-byte steps
 * against UNREADABLE_PATTERN, so a shorter tail uses the pattern's first bytes.
 */
#include "tree/Unreadable.h"

#include <cstring>

namespace tree {

void fillUnreadable(void* buffer, size_t n) {
  auto* out = static_cast<char*>(buffer);
  for (size_t done = 0; done < n;) {
    const size_t piece = n - done < UNREADABLE_PATTERN_SIZE ? n - done : UNREADABLE_PATTERN_SIZE;
    std::memcpy(out + done, UNREADABLE_PATTERN, piece);
    done += piece;
  }
}

// An empty buffer counts as unreadable.
bool isUnreadable(const void* buffer, size_t n) {
  const auto* in = static_cast<const char*>(buffer);
  for (size_t done = 0; done < n;) {
    const size_t piece = n - done < UNREADABLE_PATTERN_SIZE ? n - done : UNREADABLE_PATTERN_SIZE;
    if (std::memcmp(in + done, UNREADABLE_PATTERN, piece) != 0) return false;
    done += piece;
  }
  return true;
}

}  // namespace tree
