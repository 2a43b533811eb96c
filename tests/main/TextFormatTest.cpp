/*
 * Tests the text formatters against the untranslated English strings: numbered placeholder
 * substitution, plain and comma-grouped integers, byte sizes in decimal units with four
 * significant digits, progress pairs that share the total's unit, and durations written as an hour
 * or minute pair with singular and plural words.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "main/Text.h"

// The texts below are the untranslated English ones: no catalogue is bound here.

TEST(FormatText, ReplacesNumberedPlaceholdersAndKeepsOtherPercents) {
  struct Case {
    std::string templ;
    std::vector<std::string> args;
    std::string expected;
  };
  // %1 to %5 are shown acting as placeholders: one with no argument prints %?, while %6 and %0 are
  // left as they stand, and %% becomes a single %.
  const Case cases[] = {
      {"%1 of %2", {"5"}, "5 of %?"},
      {"%1 of %2", {"5", "7"}, "5 of 7"},
      {"%5%4%3%2%1", {"a", "b", "c", "d", "e"}, "edcba"},
      {"100%% done", {}, "100% done"},
      {"%d and %x", {"unused"}, "%d and %x"},
      {"%6 and %0", {"a"}, "%6 and %0"},
      {"ends with %", {}, "ends with %"},
      {"%%1", {"no"}, "%1"},
      // An argument is inserted as it stands, never read as a template.
      {"[%1]", {"%2 and %%"}, "[%2 and %%]"},
      {"", {"x"}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatTextN(c.templ, c.args), c.expected) << c.templ;
  }
  // The variadic form takes C strings and std::string alike.
  EXPECT_EQ(formatText("%2-%1", "a", std::string("b")), "b-a");
}

TEST(FormatNumbers, CountAndThousandsCoverTheWholeRange) {
  EXPECT_EQ(formatCount(0), "0");
  EXPECT_EQ(formatCount(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  struct Case {
    int64_t value;
    const char* expected;
  };
  // The int64_t minimum has no positive counterpart, so negating it before grouping would
  // overflow; its full digits must still print.
  const Case cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {-1000, "-1,000"},
      {-999, "-999"},
      {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
      {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatThousands(c.value), c.expected) << c.value;
}

TEST(FormatSize, ChoosesUnitAndPrecisionWithoutEverShowingFourDigits) {
  struct Case {
    uint64_t bytes;
    const char* expected;
  };
  // 999949 bytes is 999.949KB and rounds to 999.9, but 999950 would round to 1000.0, four digits
  // before the point, so it moves up to 1.000MB. TB is the largest unit, so the maximum prints as
  // 18446744.1TB.
  const Case cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1.000KB"},
      {1500, "1.500KB"},
      {12346, "12.35KB"},
      {123456, "123.5KB"},
      {999949, "999.9KB"},
      {999950, "1.000MB"},
      // Just under the next unit: a single-precision quotient would print 1000.0 here.
      {999949999, "999.9MB"},
      {999950000, "1.000GB"},
      {999949999999ull, "999.9GB"},
      {999950000000ull, "1.000TB"},
      {1000000000000ull, "1.000TB"},
      {std::numeric_limits<uint64_t>::max(), "18446744.1TB"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatSize(c.bytes), c.expected) << c.bytes;
}

TEST(FormatProgress, UsesTheUnitOfTheTotalForBothNumbers) {
  struct Case {
    uint64_t done, total;
    const char* expected;
  };
  // Both numbers use the total's unit, each with four significant digits: 1234567 of 2000000000 is
  // 0.001234567GB, shown as 0.001. A total under 1000 takes no unit and no decimals.
  const Case cases[] = {
      {5, 999, "5 of 999"},
      {0, 0, "0 of 0"},
      {500, 2500, "0.500 of 2.500KB"},
      {0, 1000, "0.000 of 1.000KB"},
      {1234567, 2000000000, "0.001 of 2.000GB"},
      {999950, 1000000, "1.000 of 1.000MB"},
      {50000000, 150000000, "50.00 of 150.0MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatProgress(c.done, c.total), c.expected) << c.done << "/" << c.total;
}

TEST(FormatDuration, WritesAlignedWordsWithPluralForms) {
  struct Case {
    uint32_t seconds;
    const char* expected;
  };
  // Under an hour the pair is minutes and seconds; from an hour on it is hours and minutes, with
  // seconds dropped. Counts under 10 get a leading space. 4294967295 seconds is 1193046 hours
  // (4294965600 s) plus 1695 s, which is 28 minutes and 15 seconds.
  const Case cases[] = {
      {0, " 0 minutes  0 seconds"},
      {1, " 0 minutes  1 second"},
      {59, " 0 minutes 59 seconds"},
      {60, " 1 minute  0 seconds"},
      {3599, "59 minutes 59 seconds"},
      {3600, " 1 hour  0 minutes"},
      {3725, " 1 hour  2 minutes"},
      {7260, " 2 hours  1 minute"},
      {360000, "100 hours  0 minutes"},
      {std::numeric_limits<uint32_t>::max(), "1193046 hours 28 minutes"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatDuration(c.seconds), c.expected) << c.seconds;
}
