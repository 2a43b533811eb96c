#include "main/FileTime.h"

#include <gtest/gtest.h>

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
