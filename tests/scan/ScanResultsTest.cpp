#include <gtest/gtest.h>

#include "scan/ScanResults.h"

TEST(UnreadableSectors, RunningRangesJoinTheKnownListInStartOrder) {
  struct Case {
    std::vector<UnreadableRange> known;
    std::vector<uint32_t> running;  // sectors the running scan could not read, in read order
    std::vector<UnreadableRange> expected;
  };
  const Case cases[] = {
      {{}, {5, 6, 7, 10}, {{5, 3}, {10, 1}}},
      {{{0, 2}}, {2, 3}, {{0, 4}}},                        // touching the known range joins it
      {{{10, 5}}, {12}, {{10, 5}}},                        // inside a known range
      {{{10, 2}, {20, 2}}, {12, 13, 14, 15, 16, 17, 18, 19}, {{10, 12}}},  // bridges two ranges
      {{{100, 1}}, {1, 50}, {{1, 1}, {50, 1}, {100, 1}}},
  };
  for (const auto& c : cases) {
    UnreadableSectors u;
    u.setKnown(c.known);
    for (uint32_t lba : c.running) u.addRunning(lba);
    u.finishRunning();
    EXPECT_EQ(u.known(), c.expected);
  }
}

TEST(UnreadableSectors, TruncateAndTouchQueries) {
  UnreadableSectors u;
  u.setKnown({{10, 10}, {30, 5}, {50, 1}});
  EXPECT_TRUE(u.touches(0, 11));
  EXPECT_FALSE(u.touches(0, 10));
  EXPECT_TRUE(u.touches(19, 1));
  EXPECT_FALSE(u.touches(20, 10));
  EXPECT_TRUE(u.touches(34, 100));
  u.addRunning(60);  // a running range is forgotten by a truncation too
  u.truncateAt(32);
  u.finishRunning();
  EXPECT_EQ(u.known(), (std::vector<UnreadableRange>{{10, 10}, {30, 2}}));
}
