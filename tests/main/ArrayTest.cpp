/*
 * Checks ConstArray and Array over a nine-byte vector: u16, u32 and u64 read little-endian, be
 * reads big-endian, and writes land in the vector. Any read or sub past the end throws
 * std::out_of_range with the exact message shown.
 */
#include <gtest/gtest.h>

#include <vector>

#include "main/Array.h"

TEST(Array, ReadsLittleAndBigEndianAndRefusesOutOfBounds) {
  std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  ConstArray view(bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(view.u16(0), 0x0201);
  // Bytes 1 to 4 are 02 03 04 05, lowest first, giving 0x05040302.
  EXPECT_EQ(view.u32(1), 0x05040302u);
  EXPECT_EQ(view.u64(1), 0x0908070605040302ull);
  EXPECT_EQ(view.be(0, 3), 0x010203u);
  // u16 at 8 needs bytes 8 and 9, but the last index is 8.
  EXPECT_THROW(view.u16(8), std::out_of_range);
  EXPECT_THROW(view.sub(9), std::out_of_range);
  EXPECT_THROW(view.sub(5, 5), std::out_of_range);
  EXPECT_EQ(view.sub(8).u8(0), 0x09);
  try {
    view.u32(7);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Array(392)");
  }

  Array writable(bytes.data(), static_cast<uint32_t>(bytes.size()));
  writable.setU32(2, 0xAABBCCDD);
  EXPECT_EQ(bytes[2], 0xDD);
  EXPECT_EQ(bytes[5], 0xAA);
  writable.setBe(0, 2, 0x1234);
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(bytes[1], 0x34);
  try {
    writable.sub(3, 7);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Array(23)");
  }
}
