// The helpers every module uses: names in 8-bit and UTF-16 sets, the two time
// encodings, the camera trailer.
#include <gtest/gtest.h>

#include <ctime>

#include "cbr/ModuleHelpers.h"
#include "storage/ReaderMemory.h"

namespace {

TEST(ModuleHelpers, ToUtf8ConvertsFallsBackAndKeepsTheValidPart) {
  struct Case {
    std::string bytes;
    const char* charset;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"M\x81ller", "CP850", "M\u00fcller"},
      {std::string("A\0\xe9\0", 4), "UTF16", "A\u00e9"},
      {"ab\xFF\xFE", "UTF-8", "ab"},       // broken sequence: the valid start
      {"\xFF\xFE", "UTF-8", ""},           // nothing valid
      {"\xCF\xF0\xE8", "CP1251", "\u041f\u0440\u0438"},
      {"plain", "NO-SUCH-SET", ""},
  };
  // Broken UTF-8 keeps the valid prefix, and an unknown set gives an empty string.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    EXPECT_EQ(cbr::toUtf8(c.bytes.data(), c.bytes.size(), c.charset), c.expected);
  }
}

uint32_t dosValue(int year, int month, int day, int hour, int minute, int second) {
  // Packs the DOS layout: years since 1980 from bit 25, month from 21, day from 16, hour from 11,
  // minute from 5, and seconds halved in the low five bits.
  return static_cast<uint32_t>((year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | second / 2);
}

TEST(ModuleHelpers, DosTimeIsLocalAndRejectsImpossibleFields) {
  // tm_year counts from 1900 and tm_mon from 0. With tm_isdst −1, mktime decides daylight saving,
  // so the expected value is local time.
  struct tm local {};
  local.tm_year = 121;
  local.tm_mon = 2;
  local.tm_mday = 4;
  local.tm_hour = 5;
  local.tm_min = 6;
  local.tm_sec = 8;
  local.tm_isdst = -1;
  EXPECT_EQ(cbr::dosTime(dosValue(2021, 3, 4, 5, 6, 8)), static_cast<int64_t>(mktime(&local)));
  // Months 13 and 0, day 0, hour 24 and minute 60 each give −1.
  EXPECT_EQ(cbr::dosTime(dosValue(2021, 13, 4, 5, 6, 8)), -1);
  EXPECT_EQ(cbr::dosTime(dosValue(2021, 0, 4, 5, 6, 8)), -1);
  EXPECT_EQ(cbr::dosTime(dosValue(2021, 3, 0, 5, 6, 8)), -1);
  EXPECT_EQ(cbr::dosTime(dosValue(2021, 3, 4, 24, 6, 8)), -1);
  EXPECT_EQ(cbr::dosTime(dosValue(2021, 3, 4, 5, 60, 8)), -1);
}

TEST(ModuleHelpers, FileTimeCountsFrom1601WithTheTrueOffset) {
  constexpr uint64_t kPerSecond = 10000000;
  // Ticks are 100 ns from 1601, and 11,644,473,600 seconds lie between 1601 and 1970.
  EXPECT_EQ(cbr::fileTime(11644473600ull * kPerSecond), 0);
  // 2021-03-04 05:06:08 UTC.
  EXPECT_EQ(cbr::fileTime((1614834368ull + 11644473600ull) * kPerSecond + 9999999), 1614834368);
  EXPECT_EQ(cbr::fileTime(11644473599ull * kPerSecond), -1);  // before 1970
  EXPECT_EQ(cbr::fileTime(0), -1);
  EXPECT_EQ(cbr::fileTime(~0ull), -1);  // past what a 32-bit time holds
}

TEST(ModuleHelpers, CameraTrailerNeedsItsTagAndRoom) {
  std::vector<uint8_t> bytes(1000 + 2060, 0);
  std::memcpy(bytes.data() + 1000 + 2052, "cbipcbbl", 8);
  dt::ReaderMemory reader(bytes);
  // The tag lies 2052 bytes past the given offset, and the end is 2060 bytes past it: 1000 + 2060
  // = 3060.
  EXPECT_EQ(cbr::trailerEnd(reader, 1000), 3060u);
  // Without the tag at the expected place, the offset comes back unchanged.
  EXPECT_EQ(cbr::trailerEnd(reader, 999), 999u);
  dt::ReaderMemory cut(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
  // One byte short of the tag's end, no trailer is taken.
  EXPECT_EQ(cbr::trailerEnd(cut, 1000), 1000u);
}

}  // namespace
