/*
 * Tests ofilebuf, an output stream buffer over a file descriptor. It checks when writes happen
 * relative to a 65536-byte buffer, that open truncates an existing file, that short writes are
 * continued, and that failures are logged and remembered rather than thrown. CountingFilebuf
 * overrides writeDescriptor to count the calls and to cap or fail them. pattern and fileText make
 * the text and read it back from the file.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "main/ofilebuf.h"
#include "support/TestUtil.h"

namespace {

// Counts the write calls and can make the descriptor take fewer bytes or fail.
class CountingFilebuf : public ofilebuf {
 public:
  size_t calls = 0;
  size_t maxPerCall = SIZE_MAX;
  bool fail = false;
  // Closes here because, once the base destructor runs, a virtual call no longer reaches this
  // override, and the final flush would not be counted or capped.
  ~CountingFilebuf() override { close(); }

 protected:
  ssize_t writeDescriptor(int fd, const char* bytes, size_t n) override {
    ++calls;
    if (fail) {
      errno = ENOSPC;
      return -1;
    }
    // Capping n makes the descriptor take fewer bytes than asked, which the buffer must notice and
    // continue.
    return ofilebuf::writeDescriptor(fd, bytes, n < maxPerCall ? n : maxPerCall);
  }
};

std::string pattern(size_t n) {
  std::string text(n, '\0');
  // Cycling letters make a lost or reordered chunk show up in the comparison.
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

std::string fileText(const std::string& path) {
  const std::vector<uint8_t> bytes = testutil::readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(Ofilebuf, WriteCallsAtTheBufferSize) {
  struct Case {
    size_t bytes, callsAfterWrite, bufferedAfterWrite, callsAfterClose;
  };
  // The buffer writes each time it fills: 200000 bytes give 3 writes of 65536, leaving 200000 -
  // 196608 = 3392 buffered for close.
  const std::vector<Case> cases = {{65535, 0, 65535, 1}, {65536, 1, 0, 1}, {65537, 1, 1, 2}, {200000, 3, 3392, 4}};
  testutil::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    CountingFilebuf buffer;
    ASSERT_TRUE(buffer.open(dir.file("report.txt")));
    std::ostream out(&buffer);
    const std::string text = pattern(c.bytes);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    EXPECT_EQ(buffer.calls, c.callsAfterWrite);
    EXPECT_EQ(buffer.buffered(), c.bufferedAfterWrite);
    EXPECT_TRUE(buffer.close());
    EXPECT_EQ(buffer.calls, c.callsAfterClose);
    EXPECT_EQ(fileText(dir.file("report.txt")), text);
  }
}

TEST(Ofilebuf, OverwritesLongerFileAndCharactersGoThroughTheBuffer) {
  testutil::TempDir dir;
  const std::string path = dir.file("list.txt");
  // The old file is 100000 bytes, so reading back only "xyz42\n" shows that open truncates.
  testutil::writeText(path, pattern(100000));
  ofilebuf buffer;
  ASSERT_TRUE(buffer.open(path));
  std::ostream out(&buffer);
  out << 'x' << "yz" << 42 << '\n';
  buffer.close();
  EXPECT_EQ(fileText(path), "xyz42\n");
}

TEST(Ofilebuf, ShortWritesAreContinued) {
  testutil::TempDir dir;
  CountingFilebuf buffer;
  buffer.maxPerCall = 1000;
  ASSERT_TRUE(buffer.open(dir.file("a.txt")));
  const std::string text = pattern(70000);
  // 70000 bytes at 1000 per call need many calls, and the whole text must still arrive.
  buffer.sputn(text.data(), static_cast<std::streamsize>(text.size()));
  EXPECT_TRUE(buffer.close());
  EXPECT_EQ(fileText(dir.file("a.txt")), text);
}

TEST(Ofilebuf, FailuresAreLoggedNotThrown) {
  testutil::TempDir dir;
  CountingFilebuf buffer;
  testutil::clearLog();
  EXPECT_FALSE(buffer.open(dir.file("missing/a.txt")));
  // The log line has the path and the system's error text.
  EXPECT_EQ(testutil::logText(), "filebuf(27): " + dir.file("missing/a.txt") + " No such file or directory\n");

  ASSERT_TRUE(buffer.open(dir.file("b.txt")));
  buffer.fail = true;
  testutil::clearLog();
  // The bytes go into the buffer, so sputn succeeds; the failure shows up only when flushBuffer
  // writes.
  EXPECT_EQ(buffer.sputn("abc", 3), 3);
  buffer.flushBuffer();
  EXPECT_EQ(testutil::logText(), "filebuf(69): No space left on device\n");
  // After a failed write the buffered bytes are dropped, the buffer stays bad, and close reports
  // failure and still closes the file.
  EXPECT_EQ(buffer.buffered(), 0u);
  EXPECT_FALSE(buffer.good());
  EXPECT_FALSE(buffer.close());
  EXPECT_FALSE(buffer.isOpen());
  // A fresh open starts with a clean record.
  buffer.fail = false;
  ASSERT_TRUE(buffer.open(dir.file("b.txt")));
  EXPECT_TRUE(buffer.good());
}

}  // namespace
