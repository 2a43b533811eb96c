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
#include <cstdlib>
#include <random>
#include <regex>
#include <thread>

#include "TvxRunner.h"
#include "clone/RescueMap.h"
#include "storage/UnreadableFill.h"
#include "support/TestUtil.h"

namespace {

// 4 MiB sources are 8,192 sectors of this size, and every LBA in the cases converts to a byte
// offset by multiplying by it.
constexpr uint64_t kSector = 512;

struct BadRange {
  uint64_t lba;
  uint64_t count;
};

// Each byte is the low 8 bits of one mt19937 output. The same seed always yields the same bytes,
// which is why src, other and big use seeds 11, 12 and 13.
std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// The path as the map names its Source: absolute, links resolved.
std::string resolved(const std::string& path) {
  // realpath with a null buffer allocates the result. If it fails, for example on a missing file,
  // the given path is used unchanged, and free(nullptr) does nothing.
  char* full = ::realpath(path.c_str(), nullptr);
  std::string out = full ? full : path;
  std::free(full);
  return out;
}

std::string badList(const std::vector<BadRange>& bad) {
  std::string text;
  // The file the test seam reads: {{100,1},{5000,2}} becomes "100+1\n5000+2\n".
  for (const BadRange& r : bad) text += std::to_string(r.lba) + "+" + std::to_string(r.count) + "\n";
  return text;
}

// The bytes a clone of the whole Source must hold.
std::vector<uint8_t> filled(std::vector<uint8_t> bytes, const std::vector<BadRange>& bad) {
  // Every range must lie inside `bytes`, since the fill is written at lba × 512 with no bounds
  // check.
  for (const BadRange& r : bad) fillUnreadableSectors(bytes.data() + r.lba * kSector, r.count, kSector);
  return bytes;
}

rescue::MapText readMap(const std::string& path) {
  std::vector<uint8_t> text = testutil::readFile(path);
  rescue::MapText map;
  rescue::ParseResult result = rescue::parseMap(reinterpret_cast<const char*>(text.data()), text.size(), map);
  // A parse failure is recorded with the failing line, but the partly filled map is still
  // returned.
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
  // Nothing here waits for the child: the caller must call wait() once, or the child is never
  // reaped.
  Running(const std::string& workDir, const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    // The shared counter gives each run in the process its own stderr file (stderr-0.txt,
    // stderr-1.txt, ...), so a later run never truncates an earlier one's output.
    err_ = workDir + "/stderr-" + std::to_string(counter()++) + ".txt";
    pid_ = ::fork();
    if (pid_ == 0) {
      // Statuses 120 and 121 mark a failed chdir or exec, apart from the 0 to 3 tvx itself returns
      // in these tests.
      if (::chdir(workDir.c_str()) != 0) ::_exit(120);
      int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // Standard input and output go to /dev/null and standard error to err_.
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(err, 2);
      const std::string program = testutil::program("tvx");
      std::vector<char*> argv = {const_cast<char*>(program.c_str())};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      // Only the given entries form the environment: nothing from the test process is inherited.
      for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
      envp.push_back(nullptr);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(121);
    }
  }
  // The wait status.
  int wait() {
    // Blocks until the child ends and returns the raw status, to be read with WIFEXITED and
    // WEXITSTATUS.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return status;
  }
  void signal(int number) { ::kill(pid_, number); }
  std::string err() const {
    // Reads the whole file at call time, so it is complete only after wait().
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
    // 4 << 20 = 4,194,304 bytes, which is 8,192 sectors, from seed 11.
    source_ = randomBytes(4 << 20, 11);
    testutil::writeFile(file("src.img"), source_);
  }
  std::string file(const std::string& name) const { return work_.file(name); }
  void setBad(const std::vector<BadRange>& bad) {
    // The ranges are kept for building expected copies and written to bad.txt, which both tvx()
    // and environment() name.
    bad_ = bad;
    testutil::writeText(file("bad.txt"), badList(bad));
  }
  std::vector<std::string> environment(unsigned delayMicroseconds) const {
    std::vector<std::string> env = {"LC_ALL=C", "LANGUAGE=", "PATH=/usr/bin:/bin", "HOME=" + work_.path(),
                                    "TOLVEX_TEST_BAD_SECTORS=" + file("bad.txt")};
    // A zero delay leaves the variable out, so reads run at full speed.
    if (delayMicroseconds) env.push_back("TOLVEX_TEST_READ_DELAY_US=" + std::to_string(delayMicroseconds));
    return env;
  }
  TvxRun tvx(const std::string& args, const std::string& extra = "") {
    // The bad-sector list is named relative to the work folder that runTvx is given.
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
    // Each part must appear after the end of the previous match.
    std::vector<std::string> said;  // parts of standard error, in order
    std::string out;
    uint64_t copiedSectors;         // from LBA --start to destination LBA 0
    uint64_t start;
    bool written;
  };
  const Case cases[] = {
      // Without a terminal, each question takes its default: No to destroying data.
      {"clone src.img dst.img", 3, {destroy + "No\n"}, "", 0, 0, false},
      // Unreadable sectors: the copy is not whole, and the command says so, how much and where.
      {"--yes clone src.img dst.img", 3,
       {destroy + "Yes\n", readError,
        "Clone incomplete. 3 sectors could not be read; the copy holds the unreadable fill there.\n"},
       "Unreadable: 100+1, 5000+2\n", 8192, 0, true},
      {"--yes clone src.img dst.img --start 8100 --sectors 92", 0, {destroy + "Yes\n", "Clone complete\n"}, "", 92,
       8100, true},
      {"--yes clone src.img dst.img --sectors 0", 0, {destroy + "Yes\n", "Clone complete\n"}, "", 0, 0, true},
      {"--yes clone src.img dst.img --start 8192", 1,
       {"tvx: --start 8192 is past the end of the Source (8192 sectors).\n"}, "", 0, 0, false},
      // More sectors than the Source has is the command's mistake, not a smaller Destination.
      {"--yes clone src.img dst.img --start 8100 --sectors 200", 2,
       {"tvx: --sectors 200 is more than the Source has: src.img holds only 92 sectors from LBA 8100.\n"}, "", 0, 0,
       false},
      {"--yes clone src.img dst.img --sectors 18446744073709551615", 2,
       {"tvx: --sectors 18446744073709551615 is more than the Source has: src.img holds only 8192 sectors from LBA "
        "0.\n"},
       "", 0, 0, false},
      {"--yes clone src.img src.img", 1,
       {"tvx: src.img is the Source src.img itself. Nothing was written.\n"}, "", 0, 0, false},
      {"--yes clone src.img dst.img --map src.img", 1,
       {"tvx: The map file src.img must not be the Source or the Destination. src.img is the Source src.img itself.\n"},
       "", 0, 0, false},
  };
  for (const Case& c : cases) {
    ::unlink(file("dst.img").c_str());
    TvxRun run = tvx("--quiet " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
    EXPECT_EQ(run.out, c.out) << c.args;
    size_t at = 0;
    for (const std::string& part : c.said) {
      size_t found = run.err.find(part, at);
      EXPECT_NE(found, std::string::npos) << c.args << ": missing\n" << part << "\nin\n" << run.err;
      // Advancing past each match makes the parts count only in the listed order.
      if (found != std::string::npos) at = found + part.size();
    }
    if (c.status != 0) {
      EXPECT_EQ(run.err.find("Clone complete"), std::string::npos) << c.args;
    }
    // No case may change the Source.
    EXPECT_EQ(testutil::readFile(file("src.img")), source_) << c.args;
    if (!c.written) {
      // `test -e` exits 1 when the file is absent.
      EXPECT_EQ(testutil::run("test -e '" + file("dst.img") + "'"), 1) << c.args;
      continue;
    }
    // The expected copy is the Source's sectors [start, start + copiedSectors), landing at
    // Destination LBA 0. For --sectors 0 it is empty.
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
  ASSERT_EQ(run.status, 3) << run.err;
  // Sector 300 lies in the aligned 256-sector chunk [256, 512), and the whole chunk is reported
  // and filled.
  EXPECT_NE(run.err.find("Read Error at LBA 256 (256 sectors)."), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "Unreadable: 256+256\n");
  EXPECT_EQ(testutil::readFile(file("dst.img")), filled(source_, {{256, 256}}));
}

// Ctrl-C keeps what was copied and says how to continue; doing so completes the copy.
TEST_F(TvxClone, CtrlCStopsAndTheCommandItSuggestsFinishesTheCopy) {
  setBad({{100, 1}, {7000, 1}});
  // Each read is slowed by 2,000 µs, so the copy is still running when the signal comes.
  // --dest-start 10 shifts where data lands.
  Running first(work_.path(), {"--yes", "--quiet", "clone", "src.img", "dst.img", "--dest-start", "10"},
                environment(2000));
  // The Destination is opened once the questions are answered and Ctrl-C is handled.
  for (int i = 0; i < 1000 && testutil::run("test -e '" + file("dst.img") + "'") != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  first.signal(SIGINT);
  const int status = first.wait();
  // A handled SIGINT ends with an exit status of 3, not death by signal.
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
  // The suggested count is what remains, 8,192 − start, and the Destination start keeps the same
  // offset of 10.
  EXPECT_EQ(std::stoull(hint[2]), 8192 - start);
  EXPECT_EQ(std::stoull(hint[3]), start + 10);

  TvxRun rest = tvx("--quiet --yes clone src.img dst.img --start " + std::string(hint[1]) + " --sectors " +
                    std::string(hint[2]) + " --dest-start " + std::string(hint[3]));
  // The rest is whole only when the bad sector at 7000 was copied before the stop.
  ASSERT_EQ(rest.status, start <= 7000 ? 3 : 0) << rest.err;
  // The 10 sectors before --dest-start are expected to read as zeros, followed by the whole filled
  // Source.
  std::vector<uint8_t> expected(10 * kSector, 0);
  const std::vector<uint8_t> copy = filled(source_, bad_);
  expected.insert(expected.end(), copy.begin(), copy.end());
  EXPECT_EQ(testutil::readFile(file("dst.img")), expected);
}

// The map lists exactly the failing sectors as bad; runs stopped at random
// moments by Ctrl-C or killed outright, then run again, end byte for byte as
// one uninterrupted run, and every map left behind reads back.
TEST_F(TvxClone, MapRunsStoppedOrKilledAtRandomEndAsOneRun) {
  // The ranges include a 600-sector run and the last sector, 8,191.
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
  // The bad sectors make even a finished run end with status 3.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << reference.err();
  EXPECT_EQ(testutil::readFile(file("ref.img")), filled(source_, bad_));
  const rescue::MapText finished = readMap(file("ref.map"));
  // Each failing range must appear as exactly one bad block, with no wider or split blocks.
  EXPECT_EQ(badBlocks(finished),
            (std::vector<std::pair<uint64_t, uint64_t>>{{100, 1}, {2000, 3}, {4096, 600}, {8000, 5}, {8191, 1}}));
  EXPECT_EQ(finished.currentStatus, '+');
  // At over 600 ms, the stop moments spread over many points of the copy.
  ASSERT_GT(took.count(), 600) << "the slowed reads make a run long enough to stop";

  std::mt19937 random(2024);
  // The fixed seed makes the moments reproducible. They lie between 20 ms and 90% of the reference
  // time, for example [20, 1,350] for a 1,500 ms run, and above 540 ms given the assert.
  std::uniform_int_distribution<int> moment(20, static_cast<int>(took.count() * 9 / 10));
  uint64_t progressSeen = 0;
  for (int i = 0; i < 6; ++i) {
    // Even runs get SIGINT and odd runs SIGKILL, three of each.
    const int signal = i % 2 ? SIGKILL : SIGINT;
    const int after = moment(random);
    SCOPED_TRACE(std::string(signal == SIGKILL ? "SIGKILL" : "SIGINT") + " after " + std::to_string(after) + " ms");
    // Every run reuses copy.img and copy.map, so each continues from the map the previous one
    // left.
    Running run(work_.path(), command("copy.img", "copy.map"), environment(1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(after));
    run.signal(signal);
    status = run.wait();
    // SIGKILL never gives a normal exit, so only SIGINT or a run that had just finished reaches
    // this branch.
    if (WIFEXITED(status)) {
      // Ctrl-C: the map is saved and the command says how to go on (or the run had just ended).
      EXPECT_EQ(WEXITSTATUS(status), 3) << run.err();
      EXPECT_TRUE(run.err().find("Stopped. The same command continues from the map file copy.map.") !=
                      std::string::npos ||
                  run.err().find("Clone incomplete.") != std::string::npos)
          << run.err();
    }
    // A run killed before its first save may leave no map.
    if (testutil::run("test -e '" + file("copy.map") + "'") == 0) {
      const rescue::MapText map = readMap(file("copy.map"));
      uint64_t done = 0;
      // Bytes marked '+' or '-' are finished, and that total must never shrink from one run to the
      // next.
      for (const rescue::Block& block : map.blocks) done += block.status == '+' || block.status == '-' ? block.size : 0;
      EXPECT_GE(done, progressSeen) << "a later map never knows less";
      progressSeen = done;
    }
  }
  EXPECT_GT(progressSeen, 0u) << "the interrupted runs kept some of their work";
  // The final run has no delay and finishes the copy.
  Running last(work_.path(), command("copy.img", "copy.map"), environment(0));
  status = last.wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << last.err();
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
    // A FIFO replaces a regular map file for the NUL case.
    if (fifo)
      ASSERT_EQ(::mkfifo(file("copy.map").c_str(), 0644), 0);
    else
      testutil::writeText(file("copy.map"), c.text);
    TvxRun run = tvx("--quiet --yes clone src.img copy.img --map copy.map");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    // Refusal comes before the Destination is created.
    EXPECT_EQ(testutil::run("test -e '" + file("copy.img") + "'"), 1);
    if (fifo) {
      // The FIFO must still exist as a FIFO.
      EXPECT_EQ(testutil::run("test -p '" + file("copy.map") + "'"), 0);
      continue;
    }
    std::vector<uint8_t> kept = testutil::readFile(file("copy.map"));
    // A refused map is left byte for byte as it was.
    EXPECT_EQ(std::string(kept.begin(), kept.end()), c.text);
  }
}

// A Source that ends inside a sector: its last bytes are in the copy, or
// named as unreadable when they cannot be read; with a map or without.
TEST_F(TvxClone, APartialLastSectorIsCopiedOrNamed) {
  // 1,000,000 bytes are 1,953 whole sectors (999,936 bytes) plus 64 bytes in sector 1953.
  const std::vector<uint8_t> odd = randomBytes(1000000, 5);
  testutil::writeFile(file("odd.img"), odd);
  std::vector<uint8_t> oddFilled = odd;
  std::vector<uint8_t> fill(kSector);
  fillUnreadableSectors(fill.data(), 1, kSector);
  // Only 1,000,000 − 1,953 × 512 = 64 bytes of fill replace the tail, so the expected copy keeps
  // the Source's length.
  std::copy_n(fill.begin(), odd.size() - 1953 * kSector, oddFilled.begin() + 1953 * kSector);
  struct Case {
    std::string args;
    std::vector<BadRange> bad;
    int status;
    std::string out;
    std::string said;
    // A reference to `odd` or `oddFilled`, both of which outlive the cases.
    const std::vector<uint8_t>& copy;
  };
  const Case cases[] = {
      {"clone odd.img copy.img", {}, 0, "", "Clone complete\n", odd},
      {"clone odd.img copy.img --map copy.map", {}, 0, "", "Clone complete\n", odd},
      {"clone odd.img copy.img", {{1953, 1}}, 3, "Unreadable: 1953+1\n",
       "Clone incomplete. 1 sector could not be read; the copy holds the unreadable fill there.\n", oddFilled},
      {"clone odd.img copy.img --map copy.map", {{1953, 1}}, 3, "Unreadable: 1953+1\n",
       "Clone incomplete. 1 sector could not be read; the copy holds the unreadable fill there.\n", oddFilled},
  };
  for (const Case& c : cases) {
    // Rewrites bad.txt per case; the two files are removed on the next lines so no map or copy is
    // carried over.
    setBad(c.bad);
    ::unlink(file("copy.img").c_str());
    ::unlink(file("copy.map").c_str());
    TvxRun run = tvx("--quiet --yes " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
    EXPECT_EQ(run.out, c.out) << c.args;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.args << "\n" << run.err;
    // The copy must match exactly, including its length of 1,000,000 bytes.
    EXPECT_EQ(testutil::readFile(file("copy.img")), c.copy) << c.args;
  }
}

// A map names its Source and size. A map of another Source, or one whose copy
// was deleted (old maps without those lines included), is refused before
// anything is written instead of calling an empty copy complete.
TEST_F(TvxClone, AMapOfAnotherSourceOrOfADeletedCopyIsRefused) {
  setBad({});
  // A complete run with no bad sectors, whose map and copy the cases below reuse.
  TvxRun first = tvx("--quiet --yes clone src.img copy.img --map copy.map");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<uint8_t> finishedMap = testutil::readFile(file("copy.map"));
  const std::string mapText(finishedMap.begin(), finishedMap.end());
  const std::string srcPath = resolved(file("src.img"));
  // A finished map names the resolved Source path and its size in bytes.
  ASSERT_NE(mapText.find("# Source: " + srcPath + "\n# Source size: 4194304\n"), std::string::npos) << mapText;
  // The map as a run before these lines were kept wrote it.
  std::string oldMap = mapText;
  // Removes both header lines at once.
  oldMap.erase(oldMap.find("# Source: "), ("# Source: " + srcPath + "\n# Source size: 4194304\n").size());
  // The same size as src.img but different bytes (seed 12); big.img is twice the size.
  testutil::writeFile(file("other.img"), randomBytes(4 << 20, 12));
  testutil::writeFile(file("big.img"), randomBytes(8 << 20, 13));
  const std::string otherPath = resolved(file("other.img"));
  // LBA 8,192 × 512 = 4,194,304 bytes is what the map claims is already copied.
  const std::string gone =
      "The map file copy.map says the Source is copied up to LBA 8192, but the Destination holds only 0 bytes, "
      "not the 4194304 that copy needs: it is missing or is another one. Give the Destination the map was made "
      "with, or remove the map file to copy again.\n";
  const std::string giveAnother = " Give the map file of this Source, or a new one.\n";
  struct Case {
    const char* name;
    std::string source;
    std::string map;
    bool copyKept;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"copy deleted", "src.img", mapText, false, 1, gone},
      {"old map, copy deleted", "src.img", oldMap, false, 1, gone},
      {"another Source of the same size", "other.img", mapText, true, 1,
       "The map file copy.map was made for the Source " + srcPath + ", not for " + otherPath + "." +
           giveAnother},
      {"a larger Source", "big.img", mapText, true, 1,
       "The map file copy.map was made for a Source of 4194304 bytes, but this Source holds 8388608 bytes." +
           giveAnother},
      {"old map, copy kept", "src.img", oldMap, true, 0, "Clone complete\n"},
  };
  // Saved once so every case can put the finished copy back.
  const std::vector<uint8_t> copy = testutil::readFile(file("copy.img"));
  for (const Case& c : cases) {
    testutil::writeText(file("copy.map"), c.map);
    // With the copy deleted, each Source is refused before writing; with it kept, only a map that
    // fits passes.
    if (c.copyKept)
      testutil::writeFile(file("copy.img"), copy);
    else
      ::unlink(file("copy.img").c_str());
    TvxRun run = tvx("--quiet --yes clone " + c.source + " copy.img --map copy.map");
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << "\n" << run.err;
    if (c.status != 0) {
      EXPECT_EQ(run.err.find("Clone complete"), std::string::npos) << c.name;
    }
    // Refused runs must not create the deleted copy.
    EXPECT_EQ(testutil::run("test -e '" + file("copy.img") + "'"), c.copyKept ? 0 : 1) << c.name;
    const std::vector<uint8_t> after = testutil::readFile(file("copy.map"));
    const std::string afterText(after.begin(), after.end());
    // A successful run rewrites the map with the Source line, even when it started from an old
    // map, while a refusal leaves the given text unchanged.
    if (c.status == 0) {
      EXPECT_NE(afterText.find("# Source: " + srcPath + "\n"), std::string::npos) << c.name << "\n" << afterText;
    } else {
      EXPECT_EQ(afterText, c.map) << c.name;
    }
  }
}

}  // namespace
