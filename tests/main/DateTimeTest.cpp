/*
 * Tests the date and time text functions: writing a time_t in the US, ISO and German styles,
 * parsing the text back, rejecting bad text with -1, picking a style from a language code and
 * showing -1 as invalid. Every DateTime fixture test runs with TZ pinned to UTC by ZoneScope, so
 * the expected strings follow from the epoch values alone. One test adds a summer-time rule on top
 * of that. Each ZoneScope puts TZ back and calls tzset() again when it goes out of scope, so later
 * tests see the zone that was in force before.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "support/ScopedEnv.h"
#include "main/Text.h"

namespace {

// Calls tzset() on destruction, so the C library rereads TZ once ScopedEnv has restored the old
// value.
struct TzsetOnExit {
  ~TzsetOnExit() { tzset(); }
};

// Pins the time zone for a scope; the library reads TZ again on tzset(),
// also after the old value is back.
struct ZoneScope {
  explicit ZoneScope(const char* zone) : env("TZ", zone) { tzset(); }
  // Members are destroyed in reverse order of declaration, so declaring reset before env makes env
  // restore TZ first; in the other order tzset() would reread the pinned zone.
  TzsetOnExit reset;  // destroyed after env
  ScopedEnv env;
};

}  // namespace

class DateTime : public ::testing::Test {
 protected:
  // Each DateTime test starts in UTC, so kMarch7 is written as 13:05:09.
  ZoneScope utc_{"UTC"};
};

// 2011-03-07 13:05:09 UTC
constexpr time_t kMarch7 = 1299503109;

TEST_F(DateTime, WritesEachStyle) {
  struct Case {
    DateStyle style;
    bool withTime;
    const char* expected;
  };
  const Case cases[] = {
      {DateStyle::US, true, "03/07/2011 01:05:09pm"},
      {DateStyle::US, false, "03/07/2011"},
      {DateStyle::ISO, true, "2011-03-07 13:05:09"},
      {DateStyle::ISO, false, "2011-03-07"},
      {DateStyle::German, true, "07.03.2011 13:05:09"},
      {DateStyle::German, false, "07.03.2011"},
  };
  // Each case is written out and then parsed back from the expected text, so both directions share
  // one table.
  for (const Case& c : cases) {
    EXPECT_EQ(formatDateTime(kMarch7, c.withTime, c.style), c.expected);
    time_t back = parseDateTime(c.expected, c.withTime, c.style);
    // Without a time the parser gives midnight of that day: 1299503109 - (46800 + 300 + 9) =
    // 1299456000, the same value as midnight in the next test.
    EXPECT_EQ(back, c.withTime ? kMarch7 : kMarch7 - (13 * 3600 + 5 * 60 + 9)) << c.expected;
  }
}

TEST_F(DateTime, TwelveHourClockAroundMidnightAndNoon) {
  const time_t midnight = 1299456000;  // 2011-03-07 00:00:00
  struct Case {
    time_t time;
    const char* expected;
  };
  // The US style writes the hours after noon as 00 to 11 with pm, so noon is 00:00:00pm and not
  // 12:00:00pm.
  const Case cases[] = {
      {midnight, "03/07/2011 00:00:00am"},
      {midnight + 11 * 3600 + 3599, "03/07/2011 11:59:59am"},
      {midnight + 12 * 3600, "03/07/2011 00:00:00pm"},
      {midnight + 23 * 3600 + 3599, "03/07/2011 11:59:59pm"},
  };
  for (const Case& c : cases) {
    std::string text = formatDateTime(c.time, true, DateStyle::US);
    EXPECT_EQ(text, c.expected);
    // 21 bytes is the longest US text: 10 for the date, a space, 8 for the time and 2 for am or
    // pm.
    EXPECT_LE(text.size(), 21u);
    EXPECT_EQ(parseDateTime(text, true, DateStyle::US), c.time) << text;
  }
}

TEST_F(DateTime, ParseAcceptsCalendarOverflowButRejectsOutOfRangeFields) {
  // 30 February 2011 is taken by the calendar conversion as 2 March.
  EXPECT_EQ(parseDateTime("2011-02-30", false, DateStyle::ISO), parseDateTime("2011-03-02", false, DateStyle::ISO));
  // Guards the equality above, which would also hold if both calls returned -1.
  EXPECT_NE(parseDateTime("2011-02-30", false, DateStyle::ISO), -1);
  struct Case {
    const char* text;
    bool withTime;
    DateStyle style;
  };
  // Day overflow is left to the calendar, but each field must lie in its own range and the text
  // must have the exact length and order of its style; the years 1899 and 2101 and a US hour of 12
  // are refused.
  const Case rejected[] = {
      {"2011-03-32", false, DateStyle::ISO},
      {"2011-13-01", false, DateStyle::ISO},
      {"1899-12-31", false, DateStyle::ISO},
      {"2101-01-01", false, DateStyle::ISO},
      {"2011-00-01", false, DateStyle::ISO},
      {"2011-03-00", false, DateStyle::ISO},
      {"32.03.2011", false, DateStyle::German},
      {"13/01/2011", false, DateStyle::US},
      {"2011-3-7", false, DateStyle::ISO},              // too short
      {"2011-03-07 ", false, DateStyle::ISO},           // too long without time
      {"2011-03-07", true, DateStyle::ISO},             // time missing
      {"2011-03-07 24:00:00", true, DateStyle::ISO},    // hour
      {"2011-03-07 12:60:00", true, DateStyle::ISO},    // minute
      {"2011-03-07 12:00:60", true, DateStyle::ISO},    // second
      {"03/07/2011 01:05:09", true, DateStyle::US},     // am/pm missing
      {"03/07/2011 01:05:09xm", true, DateStyle::US},   // neither am nor pm
      {"03/07/2011 12:00:00pm", true, DateStyle::US},   // 24 o'clock
      {"2011-03-07", false, DateStyle::German},         // another style's order
      {"", false, DateStyle::US},
      {"ab/cd/efgh", false, DateStyle::US},
  };
  for (const Case& c : rejected) EXPECT_EQ(parseDateTime(c.text, c.withTime, c.style), -1) << c.text;
}

TEST_F(DateTime, SummerTimeSurvivesTheRoundTrip) {
  // Central European rules written out, so no zone database is needed.
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const time_t july = 1309521600;  // 2011-07-01 12:00:00 UTC, 14:00 summer time
  const time_t january = 1293883200;  // 2011-01-01 12:00:00 UTC, 13:00 winter time
  for (DateStyle style : {DateStyle::ISO, DateStyle::German, DateStyle::US}) {
    for (time_t t : {july, january}) {
      std::string text = formatDateTime(t, true, style);
      EXPECT_EQ(parseDateTime(text, true, style), t) << text;
    }
  }
  // July lies in summer time, so ISO shows 14:00 for 12:00 UTC, and the round trip above checks
  // that parsing takes the same offset back off.
  EXPECT_EQ(formatDateTime(july, true, DateStyle::ISO), "2011-07-01 14:00:00");
}

// Only an exact code chooses a style: "de_DE" and the empty string both give US.
TEST(DateStyleChoice, FollowsTheExactLanguageCode) {
  EXPECT_EQ(dateStyleForLanguage("ja"), DateStyle::ISO);
  EXPECT_EQ(dateStyleForLanguage("de"), DateStyle::German);
  EXPECT_EQ(dateStyleForLanguage("en"), DateStyle::US);
  EXPECT_EQ(dateStyleForLanguage("de_DE"), DateStyle::US);
  EXPECT_EQ(dateStyleForLanguage(""), DateStyle::US);
}

TEST(DateTimeInvalid, MinusOneIsShownAsInvalidTime) {
  EXPECT_EQ(formatTimeOrInvalid(static_cast<time_t>(-1)), "Invalid Time");
  // Any other time is written as formatDateTime with the time included and the default style.
  EXPECT_EQ(formatTimeOrInvalid(kMarch7), formatDateTime(kMarch7, true));
}
