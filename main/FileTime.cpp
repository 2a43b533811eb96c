/*
 * Unpacks the MS-DOS date and time words into std::tm fields, checks them when Strict, and lets
 * mktime read them as local time.
 */
#include "main/FileTime.h"

#include <ctime>

uint32_t dosTimeToUnix(uint16_t date, uint16_t time, DosDaylight daylight, DosFields fields) {
  std::tm local{};
  // The time word 27594 gives hour 13, minute 30 and seconds 10 * 2 = 20.
  local.tm_sec = (time & 0x1F) * 2;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_hour = time >> 11;
  local.tm_mday = date & 0x1F;
  local.tm_mon = ((date >> 5) & 0x0F) - 1;
  local.tm_year = (date >> 9) + 80;
  // With -1, mktime chooses summer or standard time from the zone's rules for that date.
  local.tm_isdst = daylight == DosDaylight::Standard ? 0 : -1;
  if (fields == DosFields::Strict && (local.tm_sec > 59 || local.tm_min > 59 || local.tm_hour > 23 ||
                                      local.tm_mday < 1 || local.tm_mon < 0 || local.tm_mon > 11))
    return kNoFileTime;
  // Under Carry, mktime normalises out-of-range fields into the next unit.
  const std::time_t seconds = std::mktime(&local);
  // Dates late in 2106 and 2107 do not fit a 32-bit time.
  if (seconds < 0 || static_cast<uint64_t>(seconds) >= kNoFileTime) return kNoFileTime;
  return static_cast<uint32_t>(seconds);
}
