/*
 * Checks the Linux device reader against a plain image file. Reads are served through a cached
 * window of 256 sectors that starts at the sector holding the requested offset, and the tests
 * check windowStart and windowLength after each read. The fixture writes a patterned image four
 * windows and three sectors long, so a window near the end has to be cut short. Writes must cover
 * whole sectors, fit in one window and need a writable open. Refused requests leave the file as it
 * was and leave fixed text in the log.
 */
#include <gtest/gtest.h>

#include "storage/linux/ReaderDevice.h"
#include "support/TestUtil.h"

using testutil::logText;

namespace {

// The window length the device is expected to report: 256 sectors of 512 bytes, 131072 bytes.
constexpr uint64_t kWindow = 256 * 512;

std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  // Mixes the index with its sector number (i >> 9), so each byte depends on both its offset and
  // the sector it lies in.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 131) ^ (i >> 9));
  return bytes;
}

class ReaderDeviceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // 525824 bytes, which is no multiple of kWindow, so the window that reaches the end is shorter
    // than the others.
    bytes = pattern(4 * kWindow + 3 * 512);
    testutil::writeFile(dir.file("disk.img"), bytes);
  }
  testutil::TempDir dir;
  std::vector<uint8_t> bytes;
};

TEST_F(ReaderDeviceFile, OneByteAt513FillsTheWindowFromSector1) {
  dt::ReaderDevice device;
  ASSERT_TRUE(device.open(dir.file("disk.img"), true));
  EXPECT_EQ(device.size(), bytes.size());
  EXPECT_EQ(device.sectorSize(), 512u);
  EXPECT_EQ(device.kind(), dt::ReaderDevice::kKindUnknown);  // a file is neither disk nor partition

  uint8_t byte = 0;
  // Offset 513 lies in sector 1, so the window is expected to start at 512, not at 0 or at 513.
  ASSERT_TRUE(device.read(513, &byte, 1));
  EXPECT_EQ(byte, bytes[513]);
  EXPECT_EQ(device.windowStart(), 512u);
  EXPECT_EQ(device.windowLength(), kWindow);
}

TEST_F(ReaderDeviceFile, ReadsAcrossWindowsAndUpToTheEnd) {
  dt::ReaderDevice device;
  ASSERT_TRUE(device.open(dir.file("disk.img"), true));
  struct Piece {
    uint64_t offset;
    uint64_t length;
    uint64_t windowStart;   // where the last window starts afterwards
    uint64_t windowLength;
  };
  const uint64_t end = bytes.size();
  // For the last piece, end is 525824 and end - 700 = 525124. That offset lies in the sector at
  // 524800 = end - 1024, so only 1024 bytes remain for the window.
  const Piece pieces[] = {
      {513, 1, 512, kWindow},
      {512 + kWindow - 10, 100, 512 + kWindow, kWindow},   // runs off the window into a new one
      {600 + kWindow, 20, 512 + kWindow, kWindow},         // served from the cache
      {7, 3 * kWindow, 3 * kWindow, kWindow},             // several windows in one request
      {end - 700, 700, end - 1024, 1024},                  // the last window is cut at the end
  };
  for (const Piece& p : pieces) {
    std::vector<uint8_t> got(p.length);
    ASSERT_TRUE(device.read(p.offset, got.data(), p.length)) << p.offset;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + static_cast<long>(p.offset))) << p.offset;
    EXPECT_EQ(device.windowStart(), p.windowStart) << p.offset;
    EXPECT_EQ(device.windowLength(), p.windowLength) << p.offset;
  }
  testutil::clearLog();
  uint8_t two[2];
  // A two-byte read from the last byte would run one byte past the end, so it must fail; both
  // expected log entries carry the end offset.
  EXPECT_FALSE(device.read(end - 1, two, 2));
  EXPECT_EQ(logText(), "ReaderDevice(268): " + std::to_string(end) + " " + std::to_string(end) +
                           "\nReaderDevice(196): " + std::to_string(end) + "\n");
}

TEST_F(ReaderDeviceFile, WritesWholeSectorsAndDropsTheStaleWindow) {
  dt::ReaderDevice device;
  ASSERT_TRUE(device.open(dir.file("disk.img"), false));
  std::vector<uint8_t> data(1024, 0xEE);

  struct Refused {
    uint64_t offset;
    uint64_t length;
  };
  // Three refusals: a length that is no whole sector, an offset that is not sector-aligned, and a
  // length one sector longer than a window. Each is logged with its offset, length, the sector
  // size and the window length.
  for (Refused r : {Refused{0, 100}, Refused{100, 512}, Refused{0, kWindow + 512}}) {
    testutil::clearLog();
    std::vector<uint8_t> big(r.length);
    EXPECT_FALSE(device.write(r.offset, big.data(), r.length));
    EXPECT_EQ(logText(), "ReaderDevice(219): " + std::to_string(r.offset) + " " + std::to_string(r.length) +
                             " 512 " + std::to_string(kWindow) + "\n");
  }
  // The refused writes must not have touched the file.
  EXPECT_TRUE(testutil::readFile(dir.file("disk.img")) == bytes);

  uint8_t before[4];
  ASSERT_TRUE(device.read(4096, before, 4));  // the window now holds the old bytes
  ASSERT_TRUE(device.write(4096, data.data(), data.size()));
  uint8_t after[4];
  // Reading the same offset after the write must see 0xEE, so the write may not leave the window
  // holding the bytes loaded before it.
  ASSERT_TRUE(device.read(4096, after, 4));
  EXPECT_EQ(after[0], 0xEE);
  auto onDisk = testutil::readFile(dir.file("disk.img"));
  // Bytes 4095 and 5120 border the 1024 bytes written at 4096..5119 and must keep the old pattern.
  EXPECT_EQ(onDisk[4095], bytes[4095]);
  EXPECT_EQ(onDisk[4096], 0xEE);
  EXPECT_EQ(onDisk[5119], 0xEE);
  EXPECT_EQ(onDisk[5120], bytes[5120]);
}

TEST_F(ReaderDeviceFile, ReadOnlyOpenNeverWritesAndPartialSectorsAreRefused) {
  dt::ReaderDevice device;
  ASSERT_TRUE(device.open(dir.file("disk.img"), true));
  std::vector<uint8_t> data(512, 0xEE);
  testutil::clearLog();
  // The device was opened read-only, so even an aligned whole-sector write is refused; rfind at
  // position 0 only checks that the log starts with the given prefix.
  EXPECT_FALSE(device.write(0, data.data(), data.size()));
  EXPECT_EQ(logText().rfind("ReaderDevice(235): 0 512 0 ", 0), 0u) << logText();
  EXPECT_TRUE(testutil::readFile(dir.file("disk.img")) == bytes);

  testutil::writeFile(dir.file("odd.img"), std::vector<uint8_t>(1000, 1));
  dt::ReaderDevice odd;
  testutil::clearLog();
  // 1000 bytes is not a multiple of 512, so open fails, and the log names both numbers before the
  // device's own entry.
  EXPECT_FALSE(odd.open(dir.file("odd.img"), true));
  EXPECT_EQ(logText(), "Utils(71): 1000 512\nReaderDevice(77): " + dir.file("odd.img") + "\n");
  testutil::clearLog();
  // A missing file fails with the system's error text.
  EXPECT_FALSE(odd.open(dir.file("none.img"), true));
  EXPECT_EQ(logText(), "ReaderDevice(71): " + dir.file("none.img") + " No such file or directory\n");
}

}  // namespace
