// What the offset-and-size and text dialogs accept, cut or refuse.
#include <gtest/gtest.h>

#include "gtk/dialogs/InputChecks.h"

namespace {

using gtk::RangeCheck;

// Each row runs checkRange on an offset and a size as typed, against a byte limit and an
// alignment. It then checks the verdict and, for anything not accepted, the field blamed. Field 0
// is the offset entry and 1 the size entry, as the rows pair them with their messages.
TEST(InputChecks, OffsetAndSize) {
  constexpr uint64_t kMiB = 1048576;
  struct Case {
    const char* offset;
    const char* size;
    uint64_t limit;
    uint64_t alignment;
    RangeCheck::Result result;
    uint64_t wantOffset;
    uint64_t wantSize;
    int field;
    const char* message;  // a part of the message; empty when accepted
  };
  const Case cases[] = {
      {"0", "1000", 1000, 1, RangeCheck::kAccepted, 0, 1000, 0, ""},
      {" 12 ", "+8", 1000, 1, RangeCheck::kAccepted, 12, 8, 0, ""},
      // A range past the end is cut to fit and asked again.
      {"900", "200", 1000, 1, RangeCheck::kCorrected, 900, 100, 1, "the size is now 100 bytes"},
      {"0", "2097152", kMiB, 1, RangeCheck::kCorrected, 0, kMiB, 1, "1048576"},
      {"1000", "1", 1000, 1, RangeCheck::kRefused, 0, 0, 0, "past the end"},
      {"5000", "1", 1000, 1, RangeCheck::kRefused, 0, 0, 0, "past the end"},
      {"0", "0", 1000, 1, RangeCheck::kRefused, 0, 0, 1, "greater than 0"},
      {"0", "-5", 1000, 1, RangeCheck::kRefused, 0, 0, 1, "size cannot be negative"},
      {"-1", "5", 1000, 1, RangeCheck::kRefused, 0, 0, 0, "offset cannot be negative"},
      {"ten", "5", 1000, 1, RangeCheck::kRefused, 0, 0, 0, "offset is not a whole number"},
      {"1", "5.5", 1000, 1, RangeCheck::kRefused, 0, 0, 1, "size is not a whole number"},
      {"", "5", 1000, 1, RangeCheck::kRefused, 0, 0, 0, "Type the offset"},
      {"0", "99999999999999999999999", 1000, 1, RangeCheck::kRefused, 0, 0, 1, "not a whole number"},
      // A device takes whole sectors.
      {"512", "1024", kMiB, 512, RangeCheck::kAccepted, 512, 1024, 0, ""},
      {"100", "1024", kMiB, 512, RangeCheck::kRefused, 0, 0, 0, "whole sectors of 512 bytes"},
      {"512", "1000", kMiB, 512, RangeCheck::kRefused, 0, 0, 1, "whole sectors"},
  };
  for (const Case& c : cases) {
    const RangeCheck check = gtk::checkRange(c.offset, c.size, c.limit, c.alignment);
    SCOPED_TRACE(std::string(c.offset) + " " + c.size);
    EXPECT_EQ(check.result, c.result);
    // An empty message part is found in any string, so accepted rows pass this line whatever the
    // message holds.
    EXPECT_NE(check.message.find(c.message), std::string::npos) << check.message;
    // Accepted rows pin no field, so field is compared only for corrected and refused rows.
    if (c.result != RangeCheck::kAccepted) {
      EXPECT_EQ(check.field, c.field);
    }
    // A refused row has no offset or size to compare, so the loop only checks that some message
    // was given and moves on.
    if (c.result == RangeCheck::kRefused) {
      EXPECT_FALSE(check.message.empty());
      continue;
    }
    EXPECT_EQ(check.offset, c.wantOffset);
    EXPECT_EQ(check.size, c.wantSize);
  }
}

TEST(InputChecks, NewDirectoryNames) {
  struct Case {
    const char* name;
    bool accepted;
  };
  const Case cases[] = {{"Rescued", true}, {"a b.c", true}, {"", false}, {"a/b", false},
                        {".", false},      {"..", false},    {"x|y", false}};
  for (const Case& c : cases) EXPECT_EQ(gtk::directoryNameError(c.name).empty(), c.accepted) << c.name;
}

}  // namespace
