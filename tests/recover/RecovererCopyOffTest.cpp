#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "support/Fakes.h"
#include "RecoverFixtures.h"
#include "main/Text.h"
#include "recover/RecovererCopyOff.h"
#include "support/TestUtil.h"

using recovertest::listFiles;
using recovertest::listTree;
using recovertest::pattern;
using tree::RecovererCopyOff;

namespace {

// One whole file through the sink, in pieces of `piece` bytes.
void recoverFile(tree::Recoverer& sink, const std::vector<std::string>& path, const std::string& name,
                 const std::vector<uint8_t>& bytes, uint32_t time = 1000000000, size_t piece = 512) {
  sink.beginFile(RecoveryItem{name, bytes.size(), time}, path);
  for (size_t offset = 0; offset < bytes.size(); offset += piece)
    sink.writeData(bytes.data() + offset, uint32_t(std::min(piece, bytes.size() - offset)));
  sink.endFile();
}

struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

struct NameCase {
  std::vector<std::string> path;
  std::string name;
  std::string expected;  // relative to the destination folder
};

}  // namespace

TEST(RecovererCopyOff, HostileNamesAreShapedAndNothingLandsOutsideTheDestination) {
  testutil::TempDir temp;
  const std::string longA(300, 'a'), longB(300, 'b'), longC(300, 'c');
  const std::vector<NameCase> cases = {
      {{}, "aux", "au_"},
      {{}, "COM1", "COM_"},
      {{}, "a:b", "a_b"},
      {{}, "readme.", "readme_"},
      {{}, "..", "._"},
      {{}, ".", "_"},
      {{}, "", "_"},
      {{}, "a/b", "a_b"},
      {{}, "a\\b", "a_b"},
      {{}, "x\ty\n\x01", "x_y__"},
      {{}, "trailing ", "trailing_"},
      {{}, "\xff\xfe" "ab", "__ab"},  // each byte that is not UTF-8 becomes "_"
      {{}, "ok\xc3(.txt", "ok_(.txt"},  // and the rest of the name and its extension stay
      {{}, "\xe2\x82\xac.txt", "\xe2\x82\xac.txt"},  // UTF-8 names reach the Destination whole
      {{"..", ".."}, "passwd", "._/._/passwd"},
      {{"/etc"}, "cron", "_etc/cron"},
      {{"a/../.."}, "x", "a_.._._/x"},
      {{"aux", "con"}, "nul.txt", "au_/co_/nul.txt"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const NameCase& c = cases[i];
    RecovererCopyOff sink(temp.file(std::to_string(i)), temp.file(std::to_string(i)), 0);
    recoverFile(sink, c.path, c.name, pattern(100, uint8_t(i)));
    ASSERT_EQ(sink.writtenFiles, std::vector<std::string>{c.expected}) << i;
    EXPECT_EQ(testutil::readFile(temp.file(std::to_string(i) + "/" + c.expected)), pattern(100, uint8_t(i))) << i;
  }

  // Long names keep their ends; the whole path is held to 234 characters with the root.
  const std::string root = temp.file("long");
  RecovererCopyOff longSink(root, root, 0);
  recoverFile(longSink, {longA, longB}, longC, pattern(10, 1));
  const std::string full = "~" + std::string(254, 'a') + "/~" + std::string(250, 'b') + "/~" + std::string(245, 'c');
  const size_t limit = 234 - (root.size() + 1);
  ASSERT_EQ(longSink.writtenFiles, std::vector<std::string>{"~" + full.substr(full.size() - (limit - 1))});

  // A long title shortens itself and keeps its folder and extension.
  const std::string title(400, 't');
  const std::string titleRoot = temp.file("title");
  RecovererCopyOff titleSink(titleRoot, titleRoot, 0);
  recoverFile(titleSink, {"html"}, title + ".html", pattern(10, 3));
  ASSERT_EQ(titleSink.writtenFiles.size(), 1u);
  const std::string& titled = titleSink.writtenFiles[0];
  EXPECT_EQ(titled.substr(0, 6), "html/~") << titled;
  EXPECT_EQ(titled.substr(titled.size() - 5), ".html") << titled;
  EXPECT_EQ(titled.size(), 234 - (titleRoot.size() + 1)) << titled;

  // Multi-byte names are cut on character boundaries.
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "\xc3\xa9";
  RecovererCopyOff accentSink(temp.file("utf8"), temp.file("utf8"), 0);
  recoverFile(accentSink, {accents}, accents, pattern(10, 2));
  ASSERT_EQ(accentSink.writtenFiles.size(), 1u);
  const std::string& shaped = accentSink.writtenFiles[0];
  EXPECT_TRUE(g_utf8_validate(shaped.data(), gssize(shaped.size()), nullptr)) << shaped;
  EXPECT_EQ(shaped.substr(0, 1), "~");
  EXPECT_LE(g_utf8_strlen(shaped.data(), gssize(shaped.size())), gssize(234 - (temp.file("utf8").size() + 1)));

  // The whole temporary tree holds exactly the files written, each below its destination.
  std::set<std::string> expected;
  for (size_t i = 0; i < cases.size(); ++i) expected.insert(std::to_string(i) + "/" + cases[i].expected);
  expected.insert("long/" + longSink.writtenFiles[0]);
  expected.insert("utf8/" + shaped);
  expected.insert("title/" + titled);
  EXPECT_EQ(listFiles(temp.path()), expected);
}

TEST(RecovererCopyOff, ExistingNamesAndLinksAreNeverWrittenThrough) {
  testutil::TempDir temp;
  const std::string dest = temp.file("dest");
  const std::string outside = temp.file("outside");
  ASSERT_EQ(g_mkdir_with_parents((dest + "/d.x").c_str(), 0755), 0);
  ASSERT_EQ(g_mkdir_with_parents(outside.c_str(), 0755), 0);
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  for (const char* name : {"a.txt", "noext", "d.x/f.txt", "sub", "p"}) testutil::writeFile(dest + "/" + name, old);
  testutil::writeFile(outside + "/victim", old);
  ASSERT_EQ(symlink(outside.c_str(), (dest + "/out").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/victim").c_str(), (dest + "/s.txt").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/dangling").c_str(), (dest + "/gone.txt").c_str()), 0);

  const std::vector<NameCase> cases = {
      {{}, "a.txt", "a-1.txt"},
      {{}, "noext", "noext-1"},
      {{"d.x"}, "f.txt", "d.x/f-1.txt"},   // the dot of the folder is no extension
      {{"sub"}, "g.txt", "sub-1/g.txt"},    // a file holds the folder's name
      {{"p", "q"}, "h.txt", "p-1/q/h.txt"}, // ... further up the path
      {{"out"}, "victim", "out-1/victim"},  // a link to a folder outside
      {{}, "s.txt", "s-1.txt"},             // a link to a file outside
      {{}, "gone.txt", "gone-1.txt"},       // a link to nothing
      {{}, "a.txt", "a-2.txt"},
      {{"sub"}, "g.txt", "sub-1/g-1.txt"},  // the renamed folder is found again
  };
  RecovererCopyOff sink(dest, dest, 0);
  std::vector<std::string> expectedWritten;
  for (size_t i = 0; i < cases.size(); ++i) {
    recoverFile(sink, cases[i].path, cases[i].name, pattern(50, uint8_t(i)));
    expectedWritten.push_back(cases[i].expected);
    EXPECT_EQ(testutil::readFile(dest + "/" + cases[i].expected), pattern(50, uint8_t(i))) << i;
  }
  EXPECT_EQ(sink.writtenFiles, expectedWritten);
  for (const char* name : {"a.txt", "noext", "d.x/f.txt", "sub", "p"})
    EXPECT_EQ(testutil::readFile(dest + "/" + name), old) << name;
  EXPECT_EQ(listTree(outside), std::set<std::string>{"victim"});
  EXPECT_EQ(testutil::readFile(outside + "/victim"), old);

  // A split file beside an older set of volumes keeps its volumes apart from them.
  for (const char* name : {"v.bin", "v.bin.v1", "v.bin.v2"}) testutil::writeFile(dest + "/" + name, old);
  RecovererCopyOff splitting(dest, dest, 1000);
  recoverFile(splitting, {}, "v.bin", pattern(2500, 9));
  EXPECT_EQ(splitting.writtenFiles, (std::vector<std::string>{"v-1.bin", "v-1.bin.v1", "v-1.bin.v2"}));
  for (const char* name : {"v.bin", "v.bin.v1", "v.bin.v2"}) EXPECT_EQ(testutil::readFile(dest + "/" + name), old);
}

TEST(RecovererCopyOff, LargeFilesAreSplitIntoVolumesStampedWithTheItemTime) {
  struct Case {
    uint64_t limit;
    size_t size;
    size_t piece;
    std::vector<size_t> volumes;
  };
  const std::vector<Case> cases = {
      {1000, 2500, 300, {1000, 1000, 500}},
      {1000, 2500, 2500, {1000, 1000, 500}},  // one write spanning three volumes
      {1000, 2000, 700, {1000, 1000}},        // no empty last volume
      {1000, 1000, 1000, {1000}},
      {1000, 0, 1, {0}},
      {0, 2500, 999, {2500}},                 // no limit
  };
  const uint32_t time = 1234567890;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    testutil::TempDir temp;
    RecovererCopyOff sink(temp.path(), temp.path(), c.limit);
    const std::vector<uint8_t> bytes = pattern(c.size, uint8_t(i));
    recoverFile(sink, {"dir"}, "name", bytes, time, c.piece);
    EXPECT_EQ(sink.volumeCount, int32_t(c.volumes.size() - 1)) << i;
    ASSERT_EQ(sink.writtenFiles.size(), c.volumes.size()) << i;
    std::vector<uint8_t> joined;
    for (size_t v = 0; v < c.volumes.size(); ++v) {
      const std::string name = v == 0 ? "dir/name" : "dir/name.v" + std::to_string(v);
      EXPECT_EQ(sink.writtenFiles[v], name) << i;
      // Before reading, which moves the access time.
      const struct stat info = statOf(temp.path() + "/" + name);
      EXPECT_EQ(info.st_mtime, time_t(time)) << name;
      EXPECT_EQ(info.st_atime, time_t(time)) << name;
      const std::vector<uint8_t> part = testutil::readFile(temp.path() + "/" + name);
      EXPECT_EQ(part.size(), c.volumes[v]) << i << " " << name;
      joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, bytes) << i;
    EXPECT_EQ(listFiles(temp.path()).size(), c.volumes.size()) << i;
  }
}

// Holes are moved over, never written: every volume reads back with its
// zeros and its whole length (one that ends in a hole too) yet takes the
// blocks of its data alone, and a hole may cross a volume's end.
TEST(RecovererCopyOff, HolesAreLeftUnwrittenAndReadBackAsZeros) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  struct Piece {
    bool hole;
    uint64_t length;
  };
  struct Case {
    uint64_t limit;
    std::vector<Piece> pieces;
    std::vector<uint64_t> volumes;
  };
  const std::vector<Piece> mixed = {{false, 1000}, {true, 8 * kMiB}, {false, 10}, {true, 8 * kMiB}};
  const std::vector<Case> cases = {
      {0, mixed, {16 * kMiB + 1010}},
      {0, {{true, 8 * kMiB}}, {8 * kMiB}},
      {5 * kMiB, mixed, {5 * kMiB, 5 * kMiB, 5 * kMiB, kMiB + 1010}},
  };
  const uint32_t time = 1234567890;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    testutil::TempDir temp;
    RecovererCopyOff sink(temp.path(), temp.path(), c.limit);
    std::vector<uint8_t> expected;
    uint64_t holes = 0;
    sink.beginFile(RecoveryItem{"sparse.bin", 0, time}, {});
    for (const Piece& piece : c.pieces) {
      if (piece.hole) {
        sink.writeHole(piece.length);
        expected.resize(expected.size() + piece.length, 0);
        holes += piece.length;
      } else {
        const std::vector<uint8_t> bytes = pattern(piece.length, uint8_t(i + expected.size()));
        sink.writeData(bytes.data(), uint32_t(bytes.size()));
        expected.insert(expected.end(), bytes.begin(), bytes.end());
      }
    }
    sink.endFile();
    EXPECT_EQ(sink.holeBytes, holes) << i;
    ASSERT_EQ(sink.writtenFiles.size(), c.volumes.size()) << i;
    std::vector<uint8_t> joined;
    uint64_t allocated = 0;
    for (size_t v = 0; v < c.volumes.size(); ++v) {
      const std::string name = temp.path() + "/" + sink.writtenFiles[v];
      const struct stat info = statOf(name);
      EXPECT_EQ(uint64_t(info.st_size), c.volumes[v]) << i << " " << name;
      EXPECT_EQ(info.st_mtime, time_t(time)) << i << " " << name;
      allocated += uint64_t(info.st_blocks) * 512;
      const std::vector<uint8_t> part = testutil::readFile(name);
      joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_TRUE(joined == expected) << i;
    EXPECT_LT(allocated, kMiB) << i;
  }

  // A file stopped inside a hole keeps the length it had reached.
  testutil::TempDir temp;
  RecovererCopyOff sink(temp.path(), temp.path(), 0);
  sink.beginFile(RecoveryItem{"stopped.bin", 0, time}, {});
  sink.writeData(pattern(1000, 7).data(), 1000);
  sink.writeHole(8 * kMiB);
  EXPECT_EQ(sink.abandonFile(), "stopped.bin.incomplete");
  EXPECT_EQ(uint64_t(statOf(temp.file("stopped.bin.incomplete")).st_size), 1000 + 8 * kMiB);
}

TEST(RecovererCopyOff, UnknownTimeLeavesTheWritingTime) {
  testutil::TempDir temp;
  RecovererCopyOff sink(temp.path(), temp.path(), 0);
  const time_t before = time(nullptr);
  recoverFile(sink, {}, "f", pattern(10, 0), tree::TIME_UNKNOWN);
  const struct stat info = statOf(temp.file("f"));
  EXPECT_GE(info.st_mtime, before);
  // File times come from the kernel's coarse clock, which may already show
  // the next second while time() does not.
  EXPECT_LE(info.st_mtime, time(nullptr) + 1);
}

TEST(RecovererCopyOff, FailuresThrowTheMessageWithTheDisplayPathAndLog) {
  testutil::TempDir temp;
  const std::vector<uint8_t> bytes = pattern(2000, 3);
  {
    // The destination lies below a file.
    testutil::writeFile(temp.file("plain"), {1});
    RecovererCopyOff sink(temp.file("plain/dest"), "shown", 0);
    testutil::clearLog();
    try {
      sink.beginFile(RecoveryItem{"f", 1, 0}, {"d"});
      FAIL() << "no exception";
    } catch (const tree::Recoverer::Exception& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot make directory\n(shown/d)");
    }
    EXPECT_NE(testutil::logText().find("RecovererCopyOff(143): " + temp.file("plain/dest/d")), std::string::npos);
  }
  {
    // A thousand and more files of one name never run out of names: the
    // numbering goes on past the variants already on the Destination.
    const std::string dest = temp.file("full");
    ASSERT_EQ(g_mkdir_with_parents(dest.c_str(), 0755), 0);
    testutil::writeFile(dest + "/f", {});
    for (int i = 1; i <= 999; ++i) testutil::writeFile(dest + "/f-" + std::to_string(i), {});
    RecovererCopyOff sink(dest, "shown/", 0);
    sink.beginFile(RecoveryItem{"x", 1, 0}, {"f"});  // a folder where files take the name
    sink.endFile();
    for (int i = 0; i < 1200; ++i) {
      sink.beginFile(RecoveryItem{"f", 0, 0}, {});
      sink.endFile();
    }
    ASSERT_EQ(sink.writtenFiles.size(), 1201u);
    EXPECT_EQ(sink.writtenFiles[0], "f-1000/x");
    EXPECT_EQ(sink.writtenFiles[1], "f-1001");
    EXPECT_EQ(sink.writtenFiles.back(), "f-2200");
    EXPECT_EQ(std::set<std::string>(sink.writtenFiles.begin(), sink.writtenFiles.end()).size(), 1201u);
  }
  {
    // The Destination refuses more bytes: the file-size resource limit stands in for a full disk.
    RecovererCopyOff sink(temp.file("short"), "shown", 0);
    sink.beginFile(RecoveryItem{"big", bytes.size(), 0}, {});
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1500;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testutil::clearLog();
    std::string message;
    try {
      sink.writeData(bytes.data(), 1000);
      sink.writeData(bytes.data() + 1000, 1000);
    } catch (const tree::Recoverer::Exception& e) {
      message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(message, "Cannot write to file\n(shown/big)\nFile too large");
    EXPECT_NE(testutil::logText().find("RecovererCopyOff(172): big "), std::string::npos);
    // What was written stays, and the next file still goes through.
    recoverFile(sink, {}, "next", pattern(10, 4));
    EXPECT_EQ(sink.writtenFiles, (std::vector<std::string>{"big", "next"}));
    EXPECT_EQ(testutil::readFile(temp.file("short/big")).size(), 1500u);
  }
}

TEST(RecovererCopyOff, ShowsSourceAndDestinationAndStopsOnCancel) {
  testutil::TempDir temp;
  auto progress = std::make_shared<fakes::RecordingProgress>();
  RecovererCopyOff sink(temp.path(), "shown", 0);
  sink.setInterfaceCallback(progress.get());
  recoverFile(sink, {"d1", "d2"}, "x.bin", pattern(10, 0));
  EXPECT_EQ(progress->texts, std::vector<std::string>{"d1/d2/x.bin"});

  progress->cancelAfterChecks = progress->checks + 2;  // beginFile polls twice; the poll after the first write cancels
  sink.beginFile(RecoveryItem{"y.bin", 3000, 0}, {});
  EXPECT_THROW(sink.writeData(pattern(3000, 1).data(), 3000), InterruptedException);
  // The file stopped half way keeps its bytes under a name that says so.
  EXPECT_EQ(sink.abandonFile(), "y.bin.incomplete");
  sink.finish();
  EXPECT_EQ(sink.writtenFiles, (std::vector<std::string>{"d1/d2/x.bin", "y.bin.incomplete"}));
  EXPECT_EQ(testutil::readFile(temp.file("y.bin.incomplete")), pattern(3000, 1));
  EXPECT_EQ(testutil::run("test -e '" + temp.file("y.bin") + "'"), 1);
}

TEST(RecovererCopyOff, ARootBeyondThePathLimitKeepsTheNames) {
  testutil::TempDir temp;
  // A root this long leaves no room below the path limit; shortening into
  // nothing would collapse every file into "~", "~-1", …
  const std::string root = temp.file(std::string(240, 'r'));
  RecovererCopyOff sink(root, root, 0);
  const std::string folder(100, 'd'), name(100, 'n');
  recoverFile(sink, {folder}, name, pattern(10, 0));
  recoverFile(sink, {folder}, name + "2", pattern(10, 1));
  EXPECT_EQ(sink.writtenFiles, (std::vector<std::string>{folder + "/" + name, folder + "/" + name + "2"}));
  EXPECT_EQ(testutil::readFile(root + "/" + folder + "/" + name + "2"), pattern(10, 1));
}

TEST(RecovererCopyOff, NamedStreamsFollowTheNameTheirFileGot) {
  testutil::TempDir temp;
  const std::string dest = temp.file("dest");
  ASSERT_EQ(g_mkdir_with_parents((dest + "/d").c_str(), 0755), 0);
  testutil::writeFile(dest + "/d/notes.txt", {'o', 'l', 'd'});
  RecovererCopyOff sink(dest, dest, 0);
  auto stream = [&](const std::string& file, const std::string& streamName) {
    RecoveryItem item{file + ":" + streamName, 0, 0};
    item.StreamOf = file;
    sink.beginFile(std::move(item), {"d"});
    sink.endFile();
  };
  recoverFile(sink, {"d"}, "notes.txt", pattern(10, 1));
  stream("notes.txt", "meta");
  recoverFile(sink, {"d"}, "plain.txt", pattern(10, 2));
  stream("plain.txt", "meta");
  stream("gone.txt", "meta");  // a stream whose file was not recovered keeps its own name
  EXPECT_EQ(sink.writtenFiles, (std::vector<std::string>{"d/notes-1.txt", "d/notes-1.txt_meta", "d/plain.txt",
                                                          "d/plain.txt_meta", "d/gone.txt_meta"}));
}
