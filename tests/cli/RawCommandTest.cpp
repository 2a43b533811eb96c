// tvx save-raw and restore-raw through the real program: byte ranges round
// trip exactly; a range that does not fit, a Target that holds the Source and
// a mounted device are refused with a sentence and nothing is written.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "TvxRunner.h"
#include "support/TestUtil.h"

namespace {

// Each byte is the low eight bits of one output of a seeded Mersenne Twister, so a given seed
// gives the same bytes on every run and expected content can be rebuilt without storing it.
std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Copies bytes [from, from + count) as the expected content of a range; from + count must not pass
// the end. For example, slice(source_, 4096, 10000) is bytes 4096 to 14095.
std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  return std::vector<uint8_t>(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}

// A 1 MiB Source image, a 64 KiB Target image, and a fake machine whose disk
// sdz has a mounted partition sdz1.
class TvxRaw : public ::testing::Test {
 protected:
  // Builds a fake machine under the work directory, which tvx() passes to the program as
  // TOLVEX_SYSTEM_ROOT: the mounts line names sdz1 as mounted at r_/m, the fact the in-use refusal
  // below quotes back.
  void SetUp() override {
    r_ = work_.path();
    source_ = randomBytes(1 << 20, 7);
    testutil::writeFile(file("src.img"), source_);
    testutil::writeFile(file("target.img"), std::vector<uint8_t>(65536, 0x55));
    g_mkdir_with_parents((r_ + "/dev").c_str(), 0755);
    // Both device nodes are plain files filled with 0x66, so any write to them shows up as a byte
    // difference in the refusal test.
    for (const char* node : {"/dev/sdz", "/dev/sdz1"}) testutil::writeFile(r_ + node, std::vector<uint8_t>(65536, 0x66));
    write("/sys/block/sdz/size", "128\n");
    write("/sys/block/sdz/sdz1/partition", "1\n");
    write("/proc/self/mounts", r_ + "/dev/sdz1 " + r_ + "/m vfat rw 0 0\n");
  }
  std::string file(const std::string& name) const { return work_.file(name); }
  // Parent directories are made first; for "/sys/block/sdz/sdz1/partition" that is
  // r_/sys/block/sdz/sdz1.
  void write(const std::string& relative, const std::string& text) {
    const std::string path = r_ + relative;
    g_mkdir_with_parents(path.substr(0, path.rfind('/')).c_str(), 0755);
    testutil::writeText(path, text);
  }
  // Runs in r_, so bare names like src.img resolve in the work directory; LC_ALL=C and an empty
  // LANGUAGE keep the messages in the exact English the tests compare against.
  TvxRun tvx(const std::string& args, const std::string& environment = "") {
    return runTvx(r_, "--quiet " + args, "LC_ALL=C LANGUAGE= TOLVEX_SYSTEM_ROOT='" + r_ + "' " + environment);
  }

  testutil::TempDir work_;
  std::string r_;
  std::vector<uint8_t> source_;
};

TEST_F(TvxRaw, ByteRangesRoundTripExactly) {
  TvxRun run = tvx("save-raw src.img part.bin --offset 4096 --size 10000");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "Complete\n");
  EXPECT_EQ(testutil::readFile(file("part.bin")), slice(source_, 4096, 10000));

  run = tvx("save-raw src.img whole.bin");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testutil::readFile(file("whole.bin")), source_);

  // The 10000 saved bytes land at offset 512 of the target, so the expected image is all 0x55
  // except bytes 512 to 10511, which hold source bytes 4096 to 14095.
  run = tvx("--yes restore-raw part.bin target.img --offset 512");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<uint8_t> expected(65536, 0x55);
  std::copy(source_.begin() + 4096, source_.begin() + 4096 + 10000, expected.begin() + 512);
  EXPECT_EQ(testutil::readFile(file("target.img")), expected);

  // Replacing an existing image is asked first; the old content goes.
  run = tvx("--yes save-raw src.img part.bin --size 100");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testutil::readFile(file("part.bin")), slice(source_, 0, 100));
}

// The steps of 32 KiB that hold an unreadable sector arrive as zero bytes,
// never as the unreadable text, and the command does not end as a clean copy.
TEST_F(TvxRaw, UnreadableStepsBecomeZerosAndTheCopySaysSo) {
  // Sector 100 starts at byte 51200, inside the second 32 KiB step (32768 to 65535). That is why
  // the prompt names offset 32768, size 32768 and why only that step is zeroed in the expected
  // copy.
  testutil::writeText(file("bad.txt"), "100\n");
  TvxRun run = tvx("--yes save-raw src.img part.bin --size 131072", "TOLVEX_TEST_BAD_SECTORS=bad.txt");
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("Reading failed.\n(offset: 32768, size: 32768)\n\nDo you want to continue?\nAnswer: Yes"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("tvx: 32768 bytes could not be read and were written as zero bytes.\n"), std::string::npos)
      << run.err;
  std::vector<uint8_t> expected = slice(source_, 0, 131072);
  std::fill(expected.begin() + 32768, expected.begin() + 65536, 0);
  EXPECT_EQ(testutil::readFile(file("part.bin")), expected);
}

TEST_F(TvxRaw, RangesThatDoNotFitAndForbiddenTargetsAreRefusedAndNothingChanges) {
  // A hard link gives src.img a second name, so the Source-itself refusal for link.img cannot rest
  // on comparing names.
  ASSERT_EQ(::link(file("src.img").c_str(), file("link.img").c_str()), 0);
  testutil::writeFile(file("part.bin"), slice(source_, 0, 4096));
  testutil::writeText(file("existing.bin"), "keep me");
  const std::string sdz = r_ + "/dev/sdz";
  const std::string sdz1 = r_ + "/dev/sdz1";
  struct Case {
    std::string args;
    int status;
    std::string err;  // all of standard error, or with "..." a part of it
  };
  // The numbers follow from the sizes: 1048576 - 1000000 = 48576 bytes fit after offset 1000000.
  // The whole 1 MiB Source cannot fit in the 64 KiB target, so at most 65536 fit.
  const Case cases[] = {
      {"save-raw src.img out.bin --offset 1048576", 1,
       "tvx: --offset 1048576 is past the end of src.img (1048576 bytes).\n"},
      {"save-raw src.img out.bin --offset 1000000 --size 100000", 1,
       "tvx: 100000 bytes from offset 1000000 run past the end of src.img (1048576 bytes); at most 48576 bytes fit.\n"},
      {"save-raw src.img out.bin --size 0", 1, "tvx: There is nothing to copy: the size is 0.\n"},
      {"--yes save-raw src.img src.img", 1,
       "tvx: src.img is the Source src.img itself. Nothing was written.\n"},
      {"--yes save-raw src.img link.img", 1,
       "tvx: link.img is the Source src.img itself. Nothing was written.\n"},
      {"save-raw src.img existing.bin", 3,
       "existing.bin already exists.\n\nDo you want to replace it?\nAnswer: No\n"},
      {"--yes restore-raw src.img link.img", 1,
       "tvx: link.img is the Source src.img itself. Nothing was written.\n"},
      {"--yes restore-raw src.img target.img", 1,
       "tvx: 1048576 bytes from offset 0 run past the end of target.img (65536 bytes); at most 65536 bytes fit.\n"},
      {"--yes restore-raw part.bin target.img --size 8192", 1,
       "tvx: part.bin holds only 4096 bytes: --size 8192 asks for more than it has.\n"},
      {"--yes restore-raw part.bin target.img --offset 65536", 1,
       "tvx: --offset 65536 is past the end of target.img (65536 bytes).\n"},
      {"--yes restore-raw part.bin " + sdz, 1,
       "tvx: " + sdz + " is in use: " + sdz1 + " is mounted at " + r_ + "/m. Nothing was written.\n"},
      {"--yes restore-raw " + sdz1 + " " + sdz, 1,
       "tvx: " + sdz + " is on the same disk as the Source " + sdz1 + ". Nothing was written.\n"},
      {"restore-raw part.bin target.img", 3,
       "Warning: Data on this drive will be lost!\n\nAre you sure you want to continue?\nAnswer: No\n"},
      {"--yes restore-raw part.bin missing.img", 1, "tvx: missing.img: No such file or directory\n"},
  };
  // Snapshots every file and fake device that some case could touch. After each case, all of them
  // must still match byte for byte, standard output must be empty, and neither out.bin nor
  // missing.img may exist.
  const std::vector<std::string> kept = {"src.img", "target.img", "part.bin", "existing.bin"};
  std::map<std::string, std::vector<uint8_t>> before;
  for (const std::string& name : kept) before[name] = testutil::readFile(file(name));
  before[sdz] = testutil::readFile(sdz);
  before[sdz1] = testutil::readFile(sdz1);
  for (const Case& c : cases) {
    TvxRun run = tvx(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
    EXPECT_EQ(run.err, c.err) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
    for (const auto& [path, bytes] : before) {
      // The device keys are already absolute paths under r_; the other keys are names inside the
      // work directory.
      const std::string full = path[0] == '/' ? path : file(path);
      EXPECT_EQ(testutil::readFile(full), bytes) << c.args << ": " << path << " changed";
    }
    // test -e exits with 1 when the path does not exist, which is what proves nothing was created.
    EXPECT_EQ(testutil::run("test -e '" + file("out.bin") + "'"), 1) << c.args;
    EXPECT_EQ(testutil::run("test -e '" + file("missing.img") + "'"), 1) << c.args;
  }
}

}  // namespace
