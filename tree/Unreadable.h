#pragma once
// The text put in place of file data that could not be read: "(unreadable)"
// repeated, the last copy cut to fit. Continuous over the buffer, unlike the
// per-sector fill of the scan.
#include <cstddef>

namespace tree {

inline constexpr char UNREADABLE_PATTERN[] = "(unreadable)";
inline constexpr size_t UNREADABLE_PATTERN_SIZE = 12;

void fillUnreadable(void* buffer, size_t n);
// True when the buffer holds exactly what fillUnreadable(buffer, n) writes.
bool isUnreadable(const void* buffer, size_t n);

}  // namespace tree
