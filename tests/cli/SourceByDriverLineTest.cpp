// Every way a command line can name the Source: as a path, as the id of a
// --driver line (the form `tvx sources DIR` prints), or through virtual
// drivers over such lines. Whatever the name, save-raw, clone and clone's map
// never write onto what the Source reads, and the refusal says so. Also: the
// programs a person runs carry none of the tests' seams.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "TvxRunner.h"
#include "support/TestUtil.h"

namespace {

std::string sha256(const std::string& path) { return testutil::capture("sha256sum '" + path + "'").substr(0, 64); }

std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// A 1 MiB Source src.img and a 1 MiB second image b.img in a work folder.
class SourceByDriverLine : public ::testing::Test {
 protected:
  void SetUp() override {
    w_ = work_.path();
    testutil::writeFile(file("src.img"), randomBytes(1 << 20, 3));
    testutil::writeFile(file("b.img"), randomBytes(1 << 20, 4));
  }
  std::string file(const std::string& name) const { return work_.file(name); }
  // Bounded, so that a call that blocks shows as status 124 instead of a hung test.
  TvxRun tvx(const std::string& args, const std::string& environment = "",
             const std::string& program = testutil::program("tvx")) {
    TvxRun run;
    const std::string errFile = w_ + "/stderr.txt";
    run.out = testutil::capture("cd '" + w_ + "' && LC_ALL=C LANGUAGE= " + environment + " timeout 60 '" + program +
                                    "' --quiet " + args + " 2>'" + errFile + "'",
                                &run.status);
    std::vector<uint8_t> err = testutil::readFile(errFile);
    run.err.assign(err.begin(), err.end());
    return run;
  }

  testutil::TempDir work_;
  std::string w_;
};

TEST_F(SourceByDriverLine, NoNameOfTheSourceGetsPastTheWriteGuard) {
  const std::string src = file("src.img");
  const std::string fileLine = "--driver 'id=" + src + "|type=file' ";
  const std::string jbod = "--driver 'id=J|type=jbod|components=" + src + "' ";
  struct Case {
    std::string args;
    int status;
    std::string errorPart;
  };
  const Case cases[] = {
      // The file line whose id is the image's path, written through that same path.
      {fileLine + "--yes save-raw " + src + " " + src + " --size 4096", 1,
       "tvx: " + src + " is the Source " + src + " itself. Nothing was written.\n"},
      {fileLine + "--yes save-raw " + src + " src.img --size 4096", 1,
       "tvx: src.img is the Source " + src + " itself. Nothing was written.\n"},
      {fileLine + "--yes clone " + src + " src.img", 1, "src.img is the Source " + src + " itself."},
      // A drive line over the image reads the same bytes.
      {"--driver 'id=" + src + "|type=drive' --yes save-raw " + src + " src.img --size 4096", 1,
       "src.img is the Source " + src + " itself."},
      // Virtual drivers over a path, over the file line, nested, and striped.
      {"--driver 'id=J|type=jbod|components=src.img' --yes clone J src.img --dest-start 8", 1,
       "src.img is the Source src.img itself."},
      {fileLine + jbod + "--yes clone J src.img --dest-start 8", 1, "src.img is the Source " + src + " itself."},
      {fileLine + "--driver 'id=R|type=range|components=" + src + "|rangeOffset=4096|rangeSize=8192' " +
           "--yes save-raw R src.img",
       1, "src.img is the Source " + src + " itself."},
      {fileLine + jbod + "--driver 'id=N|type=range|components=J|rangeOffset=0|rangeSize=8192' " +
           "--yes save-raw N src.img",
       1, "src.img is the Source " + src + " itself."},
      {fileLine + "--driver 'id=S|type=raid0|blockSize=4096|components=b.img, " + src + "' " +
           "--yes clone S src.img",
       1, "src.img is the Source " + src + " itself."},
      // The map file of a clone: the Source, a link to it, under any of its names.
      {fileLine + "--yes clone " + src + " dst.img --map src.img", 1,
       "The map file src.img must not be the Source or the Destination. src.img is the Source " + src + " itself."},
      {fileLine + jbod + "--yes clone J dst.img --map link.map", 1,
       "The map file link.map must not be the Source or the Destination. link.map is the Source " + src + " itself."},
      // Two lines with one id: the reader would take one, a check the other.
      {"--driver 'id=D|type=jbod|components=src.img' --driver 'id=D|type=jbod|components=b.img' "
       "--yes save-raw D src.img --size 4096",
       2, "tvx: --driver: two lines have the id D; give each driver line its own id.\n"},
      {fileLine + fileLine + "--yes save-raw " + src + " out.img --size 4096", 2, "two lines have the id " + src},
  };
  ASSERT_EQ(::symlink("src.img", file("link.map").c_str()), 0);
  const std::string sourceHash = sha256(src);
  const std::string otherHash = sha256(file("b.img"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    TvxRun run = tvx(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
    EXPECT_EQ(sha256(src), sourceHash);
    EXPECT_EQ(sha256(file("b.img")), otherHash);
    EXPECT_EQ(testutil::run("test -e '" + file("dst.img") + "' || test -e '" + file("out.img") + "'"), 1);
  }
}

// The map is saved under a fresh name beside it and renamed: no file whose
// name a fixed pending name would take is replaced, whether it is the Source
// itself, a link to the Source or someone's notes.
TEST_F(SourceByDriverLine, AClonesMapReplacesNoFileButItself) {
  ASSERT_EQ(::rename(file("src.img").c_str(), file("disk.map.new").c_str()), 0);
  ASSERT_EQ(::symlink("disk.map.new", file("link.map.new").c_str()), 0);
  testutil::writeText(file("notes.map.new"), "notes\n");
  const std::string sourceHash = sha256(file("disk.map.new"));
  for (const char* map : {"disk.map", "link.map", "notes.map"}) {
    SCOPED_TRACE(map);
    TvxRun run = tvx("--yes clone disk.map.new dst.img --map " + std::string(map));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(sha256(file("dst.img")), sourceHash);
    EXPECT_NE(testutil::capture("head -1 '" + file(map) + "'").find("Mapfile."), std::string::npos);
    EXPECT_EQ(sha256(file("disk.map.new")), sourceHash);
    ::unlink(file("dst.img").c_str());
  }
  EXPECT_EQ(testutil::capture("readlink '" + file("link.map.new") + "'"), "disk.map.new\n");
  EXPECT_EQ(testutil::capture("cat '" + file("notes.map.new") + "'"), "notes\n");
  // Nothing else was left beside the maps.
  EXPECT_EQ(testutil::capture("cd '" + w_ + "' && LC_ALL=C ls"),
            "b.img\ndisk.map\ndisk.map.new\nlink.map\nlink.map.new\nnotes.map\nnotes.map.new\nstderr.txt\n");
}

// The seams that fake unreadable sectors and slow reads act in the test build
// of tvx and nowhere else: the shipped tvx copies the Source whole, and no
// shipped program even holds the names of the seams.
TEST_F(SourceByDriverLine, TheProgramsAPersonRunsHaveNoTestSeams) {
  testutil::writeText(file("bad.txt"), "1\n");
  const std::string seams = "TOLVEX_TEST_BAD_SECTORS=bad.txt TOLVEX_TEST_READ_DELAY_US=1 ";
  TvxRun tested = tvx("--yes save-raw src.img tested.img", seams);
  EXPECT_EQ(tested.status, 3) << tested.err;
  EXPECT_NE(sha256(file("tested.img")), sha256(file("src.img")));
  TvxRun shipped = tvx("--yes save-raw src.img shipped.img", seams, testutil::shippedProgram("tvx"));
  EXPECT_EQ(shipped.status, 0) << shipped.err;
  EXPECT_EQ(sha256(file("shipped.img")), sha256(file("src.img")));

  for (const char* name : {"tvx", "Tolvex"}) {
    ASSERT_EQ(::access(testutil::shippedProgram(name).c_str(), X_OK), 0) << name;
    ASSERT_EQ(::access(testutil::program(name).c_str(), X_OK), 0) << name;
    for (const char* seam : {"TOLVEX_TEST_", "TOLVEX_SYSTEM_ROOT"}) {
      const std::string grep = "' | grep -c " + std::string(seam);
      EXPECT_EQ(testutil::capture("strings '" + testutil::shippedProgram(name) + grep), "0\n") << name << " " << seam;
      EXPECT_NE(testutil::capture("strings '" + testutil::program(name) + grep), "0\n") << name << " " << seam;
    }
  }
}

}  // namespace
