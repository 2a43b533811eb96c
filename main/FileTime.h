#pragma once
// Windows file times (100-nanosecond units since 1601-01-01 UTC) as the
// seconds since 1970-01-01 UTC that trees and recovered files carry.
#include <cstdint>

// Seconds from 1601-01-01 to 1970-01-01 UTC: 369 years, 89 of them leap years.
inline constexpr uint64_t kFileTimeEpochSeconds = 11644473600ull;
inline constexpr uint64_t kFileTimeUnitsPerSecond = 10000000ull;
inline constexpr uint32_t kNoFileTime = 0xFFFFFFFFu;

// kNoFileTime for a time before 1970 or beyond the 32-bit range (whose last
// value already means "no time").
constexpr uint32_t fileTimeToUnix(uint64_t fileTime) {
  const uint64_t seconds = fileTime / kFileTimeUnitsPerSecond;
  if (seconds < kFileTimeEpochSeconds) return kNoFileTime;
  const uint64_t unix = seconds - kFileTimeEpochSeconds;
  return unix >= kNoFileTime ? kNoFileTime : static_cast<uint32_t>(unix);
}

static_assert(fileTimeToUnix(116444736000000000ull) == 0);
