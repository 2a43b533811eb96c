// tvx clone through the real program over a Source whose listed sectors fail
// (the test seam TOLVEX_TEST_BAD_SECTORS): the copy holds the Source
// everywhere except those sectors, which hold the unreadable fill; the page's
// questions are asked and --yes answers them; Ctrl-C keeps what was copied and
// says how to go on; with a map, runs stopped by SIGINT or SIGKILL at random
// moments end exactly as one run does.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <regex>
#include <thread>

#include "TvxRunner.h"
#include "clone/RescueMap.h"
#include "storage/UnreadableFill.h"
#include "support/TestUtil.h"

namespace {

constexpr uint64_t kSector = 512;

struct BadRange {
  uint64_t lba;
  uint64_t count;
};

std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

std::string badList(const std::vector<BadRange>& bad) {
  std::string text;
  for (const BadRange& r : bad) text += std::to_string(r.lba) + "+" + std::to_string(r.count) + "\n";
  return text;
}

// The bytes a clone of the whole Source must hold.
std::vector<uint8_t> filled(std::vector<uint8_t> bytes, const std::vector<BadRange>& bad) {
  for (const BadRange& r : bad) fillUnreadableSectors(bytes.data() + r.lba * kSector, r.count, kSector);
  return bytes;
}

rescue::MapText readMap(const std::string& path) {
  std::vector<uint8_t> text = testutil::readFile(path);
  rescue::MapText map;
  rescue::ParseResult result = rescue::parseMap(reinterpret_cast<const char*>(text.data()), text.size(), map);
  EXPECT_TRUE(result.ok()) << path << " line " << result.line;
  return map;
}

// The map's bad blocks in sectors.
std::vector<std::pair<uint64_t, uint64_t>> badBlocks(const rescue::MapText& map) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  for (const rescue::Block& block : map.blocks)
    if (block.status == '-') out.push_back({block.pos / kSector, block.size / kSector});
  return out;
}

// tvx started in the background, as a terminal would start it.
class Running {
 public:
  Running(const std::string& workDir, const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    err_ = workDir + "/stderr-" + std::to_string(counter()++) + ".txt";
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(workDir.c_str()) != 0) ::_exit(120);
      int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(err, 2);
      const std::string program = testutil::program("tvx");
      std::vector<char*> argv = {const_cast<char*>(program.c_str())};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
      envp.push_back(nullptr);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(121);
    }
  }
  // The wait status.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return status;
  }
  void signal(int number) { ::kill(pid_, number); }
  std::string err() const {
    std::vector<uint8_t> bytes = testutil::readFile(err_);
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  pid_t pid_ = -1;
  std::string err_;
};

// A 4 MiB Source image in a work folder, with the list of its bad sectors.
class TvxClone : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = randomBytes(4 << 20, 11);
    testutil::writeFile(file("src.img"), source_);
  }
  std::string file(const std::string& name) const { return work_.file(name); }
  void setBad(const std::vector<BadRange>& bad) {
    bad_ = bad;
    testutil::writeText(file("bad.txt"), badList(bad));
  }
  std::vector<std::string> environment(unsigned delayMicroseconds) const {
    std::vector<std::string> env = {"LC_ALL=C", "LANGUAGE=", "PATH=/usr/bin:/bin", "HOME=" + work_.path(),
                                    "TOLVEX_TEST_BAD_SECTORS=" + file("bad.txt")};
    if (delayMicroseconds) env.push_back("TOLVEX_TEST_READ_DELAY_US=" + std::to_string(delayMicroseconds));
    return env;
  }
  TvxRun tvx(const std::string& args, const std::string& extra = "") {
    return runTvx(work_.path(), args, "LC_ALL=C LANGUAGE= TOLVEX_TEST_BAD_SECTORS=bad.txt " + extra);
  }

  testutil::TempDir work_;
  std::vector<uint8_t> source_;
  std::vector<BadRange> bad_;
};

TEST_F(TvxClone, QuestionsAreThePagesAndYesAnswersThem) {
  setBad({{100, 1}, {5000, 2}});
  const std::string destroy =
      "This operation will destroy data on the Destination.\n\nAre you sure you want to continue?\nAnswer: ";
  const std::string readError =
      "Read Error at LBA 100 (1 sector).\n\nContinuing could cause further damage to your Source.\n\n"
      "Do you want to continue?\nAnswer: Yes\n";
  struct Case {
    std::string args;
    int status;
    std::vector<std::string> said;  // parts of standard error, in order
    uint64_t copiedSectors;         // from LBA --start to destination LBA 0
    uint64_t start;
  };
  const Case cases[] = {
      // Without a terminal, each question takes its default: No to destroying data.
      {"clone src.img dst.img", 3, {destroy + "No\n"}, 0, 0},
      {"--yes clone src.img dst.img", 0, {destroy + "Yes\n", readError, "Clone complete\n"}, 8192, 0},
      {"--yes clone src.img dst.img --start 8100 --sectors 200", 0,
       {"The Destination Area is smaller than the Source Area.\n\nOnly 92 sectors can be cloned.\n\n"
        "Do you want to continue?\nAnswer: Yes\n",
        destroy + "Yes\n", "Clone complete\n"},
       92, 8100},
      {"--yes clone src.img dst.img --sectors 0", 0, {destroy + "Yes\n", "Clone complete\n"}, 0, 0},
      {"--yes clone src.img dst.img --start 8192", 1,
       {"tvx: --start 8192 is past the end of the Source (8192 sectors).\n"}, 0, 0},
      {"--yes clone src.img src.img", 1,
       {"tvx: src.img is the Source src.img itself. Nothing was written.\n"}, 0,
       0},
      {"--yes clone src.img dst.img --map src.img", 1,
       {"tvx: The map file src.img must not be the Source or the Destination. src.img is the Source src.img itself.\n"}, 0, 0},
  };
  for (const Case& c : cases) {
    ::unlink(file("dst.img").c_str());
    TvxRun run = tvx("--quiet " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
    size_t at = 0;
    for (const std::string& part : c.said) {
      size_t found = run.err.find(part, at);
      EXPECT_NE(found, std::string::npos) << c.args << ": missing\n" << part << "\nin\n" << run.err;
      if (found != std::string::npos) at = found + part.size();
    }
    EXPECT_EQ(testutil::readFile(file("src.img")), source_) << c.args;
    if (c.status != 0) {
      EXPECT_EQ(testutil::run("test -e '" + file("dst.img") + "'"), 1) << c.args;
      continue;
    }
    std::vector<uint8_t> expected(source_.begin() + static_cast<long>(c.start * kSector),
                                  source_.begin() + static_cast<long>((c.start + c.copiedSectors) * kSector));
    for (const BadRange& r : bad_)
      for (uint64_t s = r.lba; s < r.lba + r.count; ++s)
        if (s >= c.start && s < c.start + c.copiedSectors)
          fillUnreadableSectors(expected.data() + (s - c.start) * kSector, 1, kSector);
    EXPECT_EQ(testutil::readFile(file("dst.img")), expected) << c.args;
  }
}

TEST_F(TvxClone, BlockModeBridgesTheWholeFailedChunk) {
  setBad({{300, 1}});
  TvxRun run = tvx("--quiet --yes --block-errors clone src.img dst.img");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("Read Error at LBA 256 (256 sectors)."), std::string::npos) << run.err;
  EXPECT_EQ(testutil::readFile(file("dst.img")), filled(source_, {{256, 256}}));
}

// Ctrl-C keeps what was copied and says how to continue; doing so completes the copy.
TEST_F(TvxClone, CtrlCStopsAndTheCommandItSuggestsFinishesTheCopy) {
  setBad({{100, 1}, {7000, 1}});
  Running first(work_.path(), {"--yes", "--quiet", "clone", "src.img", "dst.img", "--dest-start", "10"},
                environment(2000));
  // The Destination is opened once the questions are answered and Ctrl-C is handled.
  for (int i = 0; i < 1000 && testutil::run("test -e '" + file("dst.img") + "'") != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  first.signal(SIGINT);
  const int status = first.wait();
  ASSERT_TRUE(WIFEXITED(status)) << first.err();
  ASSERT_EQ(WEXITSTATUS(status), 3) << first.err();
  std::smatch hint;
  const std::string err = first.err();
  ASSERT_TRUE(std::regex_search(err, hint,
                                std::regex("Stopped\\. To continue where the clone stopped, run it again with "
                                           "--start ([0-9]+) --sectors ([0-9]+) --dest-start ([0-9]+)\\.")))
      << err;
  const uint64_t start = std::stoull(hint[1]);
  EXPECT_GT(start, 0u);
  EXPECT_LT(start, 8192u);
  EXPECT_EQ(std::stoull(hint[2]), 8192 - start);
  EXPECT_EQ(std::stoull(hint[3]), start + 10);

  TvxRun rest = tvx("--quiet --yes clone src.img dst.img --start " + std::string(hint[1]) + " --sectors " +
                    std::string(hint[2]) + " --dest-start " + std::string(hint[3]));
  ASSERT_EQ(rest.status, 0) << rest.err;
  std::vector<uint8_t> expected(10 * kSector, 0);
  const std::vector<uint8_t> copy = filled(source_, bad_);
  expected.insert(expected.end(), copy.begin(), copy.end());
  EXPECT_EQ(testutil::readFile(file("dst.img")), expected);
}

// The map lists exactly the failing sectors as bad; runs stopped at random
// moments by Ctrl-C or killed outright, then run again, end byte for byte as
// one uninterrupted run, and every map left behind reads back.
TEST_F(TvxClone, MapRunsStoppedOrKilledAtRandomEndAsOneRun) {
  setBad({{100, 1}, {2000, 3}, {4096, 600}, {8000, 5}, {8191, 1}});
  const std::vector<std::string> args = {"--yes", "--quiet", "clone", "src.img"};
  auto command = [&](const std::string& destination, const std::string& map) {
    std::vector<std::string> all = args;
    all.push_back(destination);
    all.push_back("--map");
    all.push_back(map);
    return all;
  };
  const auto begin = std::chrono::steady_clock::now();
  Running reference(work_.path(), command("ref.img", "ref.map"), environment(1000));
  int status = reference.wait();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << reference.err();
  EXPECT_EQ(testutil::readFile(file("ref.img")), filled(source_, bad_));
  const rescue::MapText finished = readMap(file("ref.map"));
  EXPECT_EQ(badBlocks(finished),
            (std::vector<std::pair<uint64_t, uint64_t>>{{100, 1}, {2000, 3}, {4096, 600}, {8000, 5}, {8191, 1}}));
  EXPECT_EQ(finished.currentStatus, '+');
  ASSERT_GT(took.count(), 600) << "the slowed reads make a run long enough to stop";

  std::mt19937 random(2024);
  std::uniform_int_distribution<int> moment(20, static_cast<int>(took.count() * 9 / 10));
  uint64_t progressSeen = 0;
  for (int i = 0; i < 6; ++i) {
    const int signal = i % 2 ? SIGKILL : SIGINT;
    const int after = moment(random);
    SCOPED_TRACE(std::string(signal == SIGKILL ? "SIGKILL" : "SIGINT") + " after " + std::to_string(after) + " ms");
    Running run(work_.path(), command("copy.img", "copy.map"), environment(1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(after));
    run.signal(signal);
    status = run.wait();
    if (WIFEXITED(status)) {
      // Ctrl-C: the map is saved and the command says how to go on (or the run had just ended).
      EXPECT_TRUE(WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 0) << run.err();
      if (WEXITSTATUS(status) == 3) {
        EXPECT_NE(run.err().find("Stopped. The same command continues from the map file copy.map."),
                  std::string::npos)
            << run.err();
      }
    }
    if (testutil::run("test -e '" + file("copy.map") + "'") == 0) {
      const rescue::MapText map = readMap(file("copy.map"));
      uint64_t done = 0;
      for (const rescue::Block& block : map.blocks) done += block.status == '+' || block.status == '-' ? block.size : 0;
      EXPECT_GE(done, progressSeen) << "a later map never knows less";
      progressSeen = done;
    }
  }
  EXPECT_GT(progressSeen, 0u) << "the interrupted runs kept some of their work";
  Running last(work_.path(), command("copy.img", "copy.map"), environment(0));
  status = last.wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << last.err();
  EXPECT_EQ(testutil::readFile(file("copy.img")), testutil::readFile(file("ref.img")));
  const rescue::MapText map = readMap(file("copy.map"));
  EXPECT_EQ(map.blocks, finished.blocks);
  EXPECT_EQ(map.currentStatus, finished.currentStatus);
}

TEST_F(TvxClone, AMapThatIsNoneOrDoesNotFitIsRefusedBeforeAnythingIsWritten) {
  setBad({});
  struct Case {
    std::string text;  // the map's content; a lone NUL: the map is a FIFO
    std::string err;
  };
  const Case cases[] = {
      {"0 ?\n0 512 +\n1024 512 -\n", "copy.map is not a map file (line 3: the blocks do not follow each other).\n"},
      {"0 ?\n0 8388608 +\n",
       "The map file copy.map describes 8388608 bytes, more than the Source holds (4194304 bytes).\n"},
      {std::string(1, '\0'), "copy.map is not a map file.\n"},
  };
  for (const Case& c : cases) {
    const bool fifo = c.text == std::string(1, '\0');
    ::unlink(file("copy.map").c_str());
    if (fifo)
      ASSERT_EQ(::mkfifo(file("copy.map").c_str(), 0644), 0);
    else
      testutil::writeText(file("copy.map"), c.text);
    TvxRun run = tvx("--quiet --yes clone src.img copy.img --map copy.map");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(testutil::run("test -e '" + file("copy.img") + "'"), 1);
    if (fifo) {
      EXPECT_EQ(testutil::run("test -p '" + file("copy.map") + "'"), 0);
      continue;
    }
    std::vector<uint8_t> kept = testutil::readFile(file("copy.map"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), c.text);
  }
}

}  // namespace
