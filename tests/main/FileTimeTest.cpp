#include "main/FileTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

TEST(FileTime, ConvertsWithTheTrueEpochAndRefusesWhatDoesNotFit) {
  struct Case {
    uint64_t fileTime;
    uint32_t unix;
  };
  const Case cases[] = {
      {116444736000000000ull, 0},                  // 1970-01-01 00:00:00 UTC
      {116444736009999999ull, 0},                  // fractions of a second are dropped
      {129067776000000000ull, 1262304000},         // 2010-01-01 00:00:00 UTC
      {116444735990000000ull, kNoFileTime},        // one second before 1970
      {0, kNoFileTime},                            // no time at all
      {116444736000000000ull + 4294967294ull * 10000000ull, 4294967294u},  // the last time there is
      {116444736000000000ull + 4294967295ull * 10000000ull, kNoFileTime},  // would read as "no time"
      {~0ull, kNoFileTime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileTime);
    EXPECT_EQ(fileTimeToUnix(c.fileTime), c.unix);
  }
}

namespace {

// A zone with summer time, as a rule string, so no zone files are needed.
class ZoneForTest {
 public:
  explicit ZoneForTest(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneForTest() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

constexpr uint16_t dosDate(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
constexpr uint16_t dosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

}  // namespace

TEST(FileTime, DosStampsFollowTheCallersDaylightAndFieldRules) {
  const ZoneForTest zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    const char* what;
    uint16_t date, time;
    uint32_t standardCarry;  // as the FAT tree reads its entries
    uint32_t byDateStrict;   // as the file modules read archive members
  };
  const Case cases[] = {
      {"winter: no daylight either way", dosDate(2021, 3, 4), dosTime(5, 6, 8), 1614830768, 1614830768},
      {"summer: an hour apart", dosDate(2021, 7, 4), dosTime(12, 0, 0), 1625396400, 1625392800},
      {"the first DOS day", dosDate(1980, 1, 1), 0, 315529200, 315529200},
      // Day 0 of month 0 carries back to 1979-11-30, which still lies after 1970.
      {"no date at all", 0, 0, 312764400, kNoFileTime},
      {"second 60", dosDate(2021, 3, 4), dosTime(23, 59, 60), 1614898800, kNoFileTime},
      {"month 13", dosDate(2021, 13, 4), dosTime(5, 6, 8), 1641269168, kNoFileTime},
      {"hour 24", dosDate(2021, 3, 4), dosTime(24, 0, 0), 1614898800, kNoFileTime},
      {"the last 32-bit second", dosDate(2106, 2, 7), dosTime(7, 28, 14), 4294967294u, 4294967294u},
      {"two seconds later: no 32-bit time", dosDate(2106, 2, 7), dosTime(7, 28, 16), kNoFileTime, kNoFileTime},
      {"the last DOS stamp", dosDate(2107, 12, 31), dosTime(23, 59, 58), kNoFileTime, kNoFileTime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dosTimeToUnix(c.date, c.time, DosDaylight::Standard, DosFields::Carry), c.standardCarry);
    EXPECT_EQ(dosTimeToUnix(c.date, c.time, DosDaylight::ByDate, DosFields::Strict), c.byDateStrict);
  }
}
