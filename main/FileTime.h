#pragma once
// The two time encodings on-disk structures and file formats carry, read as
// the seconds since 1970-01-01 UTC that trees and recovered files hold, with
// kNoFileTime for a time that is absent or does not fit:
// - Windows file times, 100-nanosecond units since 1601-01-01 UTC;
// - MS-DOS dates and times, packed local time from 1980 in two-second steps.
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

// An MS-DOS stamp names no zone: it is the writer's local time, taken here as
// this machine's. The readers of different structures differ on two points,
// which each states.
enum class DosDaylight {
  Standard,  // always the zone's standard time, whatever the season
  ByDate,    // the zone's rules for that date, summer time included
};
enum class DosFields {
  Carry,   // a field past its range carries over (second 60 is the next minute)
  Strict,  // a second, minute, hour, day or month out of range is no time
};

// `date` and `time` are the two 16-bit halves (date: year-1980:7 month:4 day:5,
// time: hour:5 minute:6 two-seconds:5). kNoFileTime before 1970, from the
// last 32-bit second on, and for a field out of range under Strict.
uint32_t dosTimeToUnix(uint16_t date, uint16_t time, DosDaylight daylight, DosFields fields);
