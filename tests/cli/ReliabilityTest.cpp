// The calls that once put a person's data at risk or told them something
// untrue, run through the real tvx: each is refused or done soundly, with a
// sentence that names what went wrong, and the Source never changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "TvxRunner.h"
#include "support/TestUtil.h"

namespace {

std::string sha256(const std::string& path) {
  return testutil::capture("sha256sum '" + path + "'").substr(0, 64);
}

class Reliability : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string script = "set -e; export PATH=$PATH:/usr/sbin:/sbin MTOOLS_SKIP_CHECK=1; cd '" + dir_.path() +
                               "'; truncate -s 16M a.img; mkfs.vfat -F 16 a.img >/dev/null;"
                               "printf hi >x; mcopy -i a.img x ::/X.TXT; mkfifo fifo; echo notes >plain.txt;"
                               "truncate -s 100M big.bin";
    ASSERT_EQ(testutil::run("bash -c \"" + script + "\""), 0);
    imageHash_ = sha256(image());
  }
  std::string image() const { return dir_.file("a.img"); }
  // Bounded, so that a call that blocks shows as status 124 instead of a hung test.
  TvxRun tvx(const std::string& args) { return runTvx(dir_.path(), "--quiet " + args, "LC_ALL=C LANGUAGE= timeout 60"); }

  testutil::TempDir dir_;
  std::string imageHash_;
};

TEST_F(Reliability, HarmfulCallsAreRefusedWithASentenceAndTheSourceStaysAsItWas) {
  struct Case {
    std::string args;
    int status;
    std::string errorPart;
  };
  const Case cases[] = {
      // Files that would be written over the Source or over something else.
      {"scan a.img --save a.img", 1, "--save a.img cannot be written: a.img is the Source a.img itself."},
      {"scan a.img --save ./../" + dir_.path().substr(dir_.path().rfind('/') + 1) + "/a.img", 1,
       "is the Source a.img itself."},
      {"--dbg a.img scan a.img", 1, "--dbg a.img: the file exists and is no debug log; it is left as it is."},
      {"--dbg plain.txt scan a.img", 1, "--dbg plain.txt: the file exists and is no debug log"},
      {"recover a.img --fs 0 --to a.img", 1, "./a.img exists and is not a folder; choose another Destination."},
      {"recover a.img --fs 0 --to plain.txt", 1, "./plain.txt exists and is not a folder"},
      {"recover a.img --fs 0 --to / ", 2, "--to"},
      // Counts and files with no end.
      {"scan --start 99999999 a.img", 2, "The starting LBA 99999999 lies beyond the end of the Source (32768 sectors)."},
      {"scan a.img --load /dev/zero", 1, "Cannot Load Scan\n/dev/zero is not a file."},
      {"scan a.img --load big.bin", 1, "big.bin is larger than a saved scan of this Source can be"},
      {"scan a.img --load missing.bin", 1, "Cannot Load Scan\nmissing.bin: No such file or directory."},
      {"scan fifo", 1, "The Source fifo is not a disk, a partition or an image file."},
      {"scan /dev/zero", 1, "The Source /dev/zero is not a disk, a partition or an image file."},
      {"scan missing.img", 1, "Cannot open the Source missing.img: No such file or directory."},
      {"recover a.img --fs 0 --to out --size-limit 1", 2, "--size-limit must be at least 1048576 bytes."},
      // Commands without a JSON form say so instead of printing text.
      {"info --format json a.img --fs 0 X.TXT", 2, "info has no JSON form"},
      {"recover --format json a.img --fs 0 --to out", 2, "recover has no JSON form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    TvxRun run = tvx(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
  }
  EXPECT_EQ(sha256(image()), imageHash_);
  EXPECT_EQ(testutil::capture("cat '" + dir_.file("plain.txt") + "'"), "notes\n");
  EXPECT_EQ(testutil::run("test -e '" + dir_.file("out") + "' || test -e '" + dir_.file("out.txt") + "'"), 1);
}

TEST_F(Reliability, CountsAndDestinationsAreTakenSoundly) {
  // A count near 2^64 is clamped to the Source instead of wrapping.
  TvxRun huge = tvx("scan --start 0 --sectors 18446744073709551615 a.img");
  EXPECT_EQ(huge.status, 0) << huge.err;
  EXPECT_NE(huge.out.find("FAT16 File System  0             32768"), std::string::npos) << huge.out;
  EXPECT_EQ(huge.err, "");

  // Missing folders above the Destination are made; the report lands beside it.
  TvxRun deep = tvx("recover a.img --fs 0 --to new/deeper/out");
  EXPECT_EQ(deep.status, 0) << deep.err;
  EXPECT_EQ(testutil::capture("cat '" + dir_.file("new/deeper/out/X.TXT") + "'"), "hi");
  EXPECT_EQ(testutil::run("test -s '" + dir_.file("new/deeper/out.txt") + "'"), 0);

  // "--to ." is the folder itself: its report takes the folder's real name.
  testutil::TempDir here;
  TvxRun dot = runTvx(here.path(), "--quiet recover '" + image() + "' --fs 0 --to .");
  EXPECT_EQ(dot.status, 0) << dot.err;
  const std::string name = here.path().substr(here.path().rfind('/') + 1);
  EXPECT_EQ(dot.out, here.path() + "\n" + here.path() + ".txt\n");
  EXPECT_EQ(testutil::run("test -s '" + here.path() + ".txt' && test ! -e '" + here.file("..txt") + "'"), 0) << name;
  testutil::run("rm -f '" + here.path() + ".txt'");

  // A link to a folder is that folder: the files go into it, the report beside it.
  ASSERT_EQ(testutil::run("mkdir -p '" + dir_.file("real/target") + "' && ln -s real/target '" + dir_.file("link") + "'"), 0);
  TvxRun linked = tvx("recover a.img --fs 0 --to link");
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(testutil::capture("cat '" + dir_.file("real/target/X.TXT") + "'"), "hi");
  EXPECT_EQ(testutil::run("test -s '" + dir_.file("real/target.txt") + "'"), 0);
  EXPECT_EQ(sha256(image()), imageHash_);
}

// Names from a hostile directory: escape sequences, a line feed and a
// right-to-left override reach neither the terminal nor a Destination name.
TEST_F(Reliability, HostileNamesAreShownEscapedAndShapedOnTheDestination) {
  const std::string script =
      "set -e; export MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8; cd '" + dir_.path() +
      "'; truncate -s 16M inj.img; mkfs.vfat -F 16 inj.img >/dev/null; printf x >one;"
      "mcopy -i inj.img one ::/evil\xe2\x80\xaetxt.exe; mcopy -i inj.img one ::/AAAAbell.txt";
  ASSERT_EQ(testutil::run("bash -c \"" + script + "\""), 0);
  // The long name's first four UTF-16 characters become ESC [ 2 LF.
  std::vector<uint8_t> bytes = testutil::readFile(dir_.file("inj.img"));
  const std::string wide("A\0A\0A\0A\0", 8);
  const auto at = std::search(bytes.begin(), bytes.end(), wide.begin(), wide.end());
  ASSERT_NE(at, bytes.end());
  const std::string hostile("\x1b\0[\0" "2\0\n\0", 8);
  std::copy(hostile.begin(), hostile.end(), at);
  testutil::writeText(dir_.file("inj.img"), std::string(bytes.begin(), bytes.end()));

  TvxRun ls = tvx("ls inj.img --fs 0");
  ASSERT_EQ(ls.status, 0) << ls.err;
  EXPECT_EQ(ls.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(ls.out.find("\xe2\x80\xae"), std::string::npos);
  EXPECT_NE(ls.out.find("\n\\x1b[2\\x0abell.txt "), std::string::npos) << ls.out;
  EXPECT_NE(ls.out.find("\nevil\\u202etxt.exe "), std::string::npos) << ls.out;
  TvxRun json = tvx("--format json ls inj.img --fs 0");
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"name\": \"\\u001b[2\\u000abell.txt\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"name\": \"evil\\u202etxt.exe\""), std::string::npos) << json.out;
  testutil::writeText(dir_.file("ls.json"), json.out);
  EXPECT_EQ(testutil::run("python3 -c 'import json,sys; json.load(open(sys.argv[1]))' '" + dir_.file("ls.json") + "'"), 0);

  TvxRun recover = tvx("recover inj.img --fs 0 --to out");
  ASSERT_EQ(recover.status, 0) << recover.err;
  EXPECT_EQ(testutil::capture("ls '" + dir_.file("out") + "'"), "_[2_bell.txt\nevil_txt.exe\n");
  const std::vector<uint8_t> report = testutil::readFile(dir_.file("out.txt"));
  EXPECT_EQ(std::find(report.begin(), report.end(), uint8_t{0x1b}), report.end());
}

// An installation that lost the content patterns a Deep Scan reads says so
// before the scan, instead of an internal error in its middle.
TEST_F(Reliability, AnInstallationWithoutItsContentPatternsIsNamed) {
  testutil::TempDir install;
  const std::string programs = testutil::program("tvx").substr(0, testutil::program("tvx").rfind('/'));
  ASSERT_EQ(testutil::run("cp -rL '" + programs + "/tvx' '" + programs + "/lib' '" + install.path() + "' && rm '" +
                          install.file("lib/cbr.files") + "'"),
            0);
  TvxRun run;
  const std::string errFile = dir_.file("stderr.txt");
  run.out = testutil::capture("cd '" + dir_.path() + "' && LC_ALL=C LANGUAGE= '" + install.file("tvx") +
                                  "' --quiet scan a.img 2>'" + errFile + "'",
                              &run.status);
  run.err = testutil::capture("cat '" + errFile + "'");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("lib/cbr.files cannot be read (No such file or directory), so a Deep Scan cannot look for "
                         "files by their content. Reinstall Tolvex."),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("internal error"), std::string::npos) << run.err;
  EXPECT_EQ(sha256(image()), imageHash_);
}

}  // namespace
