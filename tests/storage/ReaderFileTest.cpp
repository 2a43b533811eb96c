/*
 * Exercises the plain file reader and writer, and the two readers that expose part of another
 * reader. ReaderFile and WriterFile run on real temporary files. ReaderReader and ReaderRange run
 * over an in-memory reader whose recorded calls show whether a request reached it. Attributes is
 * checked for lookup defaults, replacement, length limits and its serialized form. Failures are
 * checked both by return value and by the exact text they log.
 */
#include <gtest/gtest.h>

#include "StorageTestUtil.h"
#include "storage/Attributes.h"
#include "storage/ReaderFile.h"
#include "storage/ReaderRange.h"
#include "support/TestUtil.h"

using testutil::logText;

namespace {

std::vector<uint8_t> counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  // i * 7 plus the number of the 256-byte block, so a read from a wrong offset returns different
  // bytes.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

TEST(ReaderFile, ReadsAtOffsetsAndFailsShortReadsPastTheEnd) {
  testutil::TempDir dir;
  const auto bytes = counting(4096);
  testutil::writeFile(dir.file("img"), bytes);
  dt::ReaderFile reader;
  ASSERT_TRUE(reader.open(dir.file("img")));
  EXPECT_EQ(reader.size(), 4096u);

  std::vector<uint8_t> got(1000);
  ASSERT_TRUE(reader.read(3000, got.data(), got.size()));
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 3000));

  testutil::clearLog();
  // Only 6 bytes remain after 4090, so a 10-byte read fails instead of returning a short result;
  // the log names the offset, the length and the 6 bytes available.
  EXPECT_FALSE(reader.read(4090, got.data(), 10));
  EXPECT_NE(logText().find("ReaderFile(54): 4090 10 6 "), std::string::npos) << logText();
}

TEST(ReaderFile, MissingFileKeepsThePreviousOneOpen) {
  testutil::TempDir dir;
  testutil::writeFile(dir.file("img"), counting(1024));
  dt::ReaderFile reader;
  ASSERT_TRUE(reader.open(dir.file("img")));
  testutil::clearLog();
  // A failed open must leave the earlier file open: the reads below still get its bytes and its
  // size.
  EXPECT_FALSE(reader.open(dir.file("missing")));
  EXPECT_EQ(logText(), "ReaderFile(31): " + dir.file("missing") + " No such file or directory\n");
  uint8_t byte = 0;
  EXPECT_TRUE(reader.read(1000, &byte, 1));
  EXPECT_EQ(byte, counting(1024)[1000]);
  EXPECT_EQ(reader.size(), 1024u);
}

TEST(WriterFile, UpdatesAnExistingImageInPlaceAndCreatesAMissingOne) {
  testutil::TempDir dir;
  std::vector<uint8_t> old(2048, 0xAA);
  testutil::writeFile(dir.file("img"), old);
  dt::WriterFile writer;
  ASSERT_TRUE(writer.open(dir.file("img")));
  std::vector<uint8_t> data(512, 0x55);
  ASSERT_TRUE(writer.write(512, data.data(), data.size()));
  auto after = testutil::readFile(dir.file("img"));
  ASSERT_EQ(after.size(), 2048u);
  EXPECT_EQ(after[511], 0xAA);
  EXPECT_EQ(after[512], 0x55);
  EXPECT_EQ(after[1023], 0x55);
  EXPECT_EQ(after[1024], 0xAA);  // old bytes after the last written offset survive
  EXPECT_EQ(after[2047], 0xAA);

  dt::WriterFile fresh;
  ASSERT_TRUE(fresh.open(dir.file("new")));
  // Writing 10 bytes at offset 100 into a new file makes it offset plus length long, 110 bytes.
  ASSERT_TRUE(fresh.write(100, data.data(), 10));
  EXPECT_EQ(testutil::readFile(dir.file("new")).size(), 110u);

  testutil::clearLog();
  dt::WriterFile nowhere;
  // Missing parent folders are not created; only the log prefix is compared because the system
  // error text follows it.
  EXPECT_FALSE(nowhere.open(dir.file("no/such/dir")));
  EXPECT_EQ(logText().rfind("WriterFile(30): " + dir.file("no/such/dir") + " ", 0), 0u) << logText();
}

TEST(ReaderReader, ClampsALengthPastTheInnerEndAndRefusesAStartBeyondIt) {
  storagetest::MemoryReader inner(counting(1000));
  dt::ReaderReader window(inner);
  EXPECT_EQ(window.size(), 1000u);

  // 900 + 500 passes the inner end at 1000, so the length is cut to 100 rather than refused.
  ASSERT_TRUE(window.setRange(900, 500));
  EXPECT_EQ(window.size(), 100u);
  uint8_t byte = 0;
  ASSERT_TRUE(window.read(99, &byte, 1));
  EXPECT_EQ(byte, counting(1000)[999]);

  testutil::clearLog();
  // The cut size bounds reads: 99 + 2 exceeds 100.
  EXPECT_FALSE(window.read(99, &byte, 2));
  EXPECT_EQ(logText(), "ReaderReader(30): 99 2 100\n");

  testutil::clearLog();
  // A start at the inner end is refused, and the earlier range stays in place.
  EXPECT_FALSE(window.setRange(1000, 1));
  EXPECT_EQ(logText(), "ReaderReader(19): 1000 1000\n");
  EXPECT_EQ(window.size(), 100u);

  // A huge length must not wrap round the bound check and reach the inner reader.
  testutil::clearLog();
  inner.calls.clear();
  EXPECT_FALSE(window.read(1, &byte, UINT64_MAX));
  // With no recorded inner call, the refusal must have happened in the window itself.
  EXPECT_TRUE(inner.calls.empty());
}

TEST(ReaderRange, RefusesARangePastTheInnerEndAndChangesNothing) {
  auto inner = std::make_shared<storagetest::MemoryReader>(counting(1000));
  dt::ReaderRange range;
  ASSERT_TRUE(range.setRange(inner, 100, 200));
  EXPECT_EQ(range.size(), 200u);

  testutil::clearLog();
  // Unlike ReaderReader, ReaderRange refuses an overlong range instead of cutting it, and keeps
  // its earlier base and size.
  EXPECT_FALSE(range.setRange(inner, 900, 101));
  EXPECT_FALSE(range.setRange(inner, 1, UINT64_MAX));  // the sum wraps round
  EXPECT_EQ(logText(), "ReaderRange(17)\nReaderRange(17)\n");
  EXPECT_EQ(range.size(), 200u);
  EXPECT_EQ(range.base(), 100u);

  std::vector<uint8_t> got(200);
  ASSERT_TRUE(range.read(0, got.data(), got.size()));
  EXPECT_TRUE(std::equal(got.begin(), got.end(), counting(1000).begin() + 100));
  testutil::clearLog();
  // 150 + 51 = 201 exceeds the range size of 200.
  EXPECT_FALSE(range.read(150, got.data(), 51));
  EXPECT_EQ(logText(), "ReaderRange(29)\n");
}

TEST(Attributes, KeepsOneEntryPerNameCutToByteLengths) {
  Attributes attributes;
  EXPECT_EQ(attributes.get("ID", "none"), "none");
  // Names that are not set return the given default.
  EXPECT_TRUE(attributes.getBool("IS_FLOPPY", true));

  attributes.set("ID", "/dev/sda");
  attributes.setBool("IS_FLOPPY", false);
  attributes.set("ID", "/dev/sdb");  // replaces and moves to the end
  EXPECT_EQ(attributes.get("ID"), "/dev/sdb");
  EXPECT_FALSE(attributes.getBool("IS_FLOPPY", true));
  // IS_FLOPPY now comes first because setting ID again moved ID to the end. The expected string
  // holds a zero byte, so its length of 24 is given explicitly.
  EXPECT_EQ(attributes.bytes(), std::string("\x09\x01IS_FLOPPY\x00\x02\x08ID/dev/sdb", 24));

  testutil::clearLog();
  attributes.set("OPTIONS", std::string(300, 'v'));
  // Values longer than 255 bytes are cut to 255, and the original length is logged.
  EXPECT_EQ(attributes.get("OPTIONS"), std::string(255, 'v'));
  EXPECT_EQ(logText(), "Attributes(55): 300\n");
  // Names are cut the same way, so the cut name finds the entry.
  attributes.set(std::string(256, 'n'), "x");
  EXPECT_EQ(attributes.get(std::string(255, 'n')), "x");
  EXPECT_NE(logText().find("Attributes(51): 256\n"), std::string::npos);

  // Removing one name must leave the other entries in place.
  attributes.remove("ID");
  EXPECT_FALSE(attributes.contains("ID"));
  EXPECT_EQ(attributes.get("OPTIONS"), std::string(255, 'v'));
}

}  // namespace
