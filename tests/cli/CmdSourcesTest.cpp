/*
 * Builds a fake machine once for the whole suite under a temporary root: sysfs size, dev, model
 * and partition files, a udev record, a mounts table and empty device nodes. It runs the built tvx
 * against that root by pointing TOLVEX_SYSTEM_ROOT and HOME there. Each test passes tvx() an
 * argument list and compares the exit status, standard output and standard error exactly. The
 * tests cover the text and JSON listings, JSON escaping of file names, and the failure messages
 * for bad drivers, paths and character sets.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include "StripedImage.h"
#include "support/TestUtil.h"

namespace {

// One run's result: out is standard output, err is the text read back from the redirected standard
// error.
struct TvxRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The built tvx over a fake machine: two disks (one with two partitions, one
// mounted), a RAM disk that is never listed, and a RAID0 set of member files.
class TvxSources : public ::testing::Test {
 protected:
  // Runs once before the suite, and everything lives in static members, so all tests share one
  // root and one striped set. Sizes are in 512-byte sectors: sda's 2000000 become size=1024000000
  // (1.024GB), sda1's 1000000 become 512000000 (512.0MB), sda2's 999000 become 511488000
  // (511.5MB), and sdb's 4096 become 2097152 (2.097MB).
  static void SetUpTestSuite() {
    dir_ = std::make_unique<testutil::TempDir>();
    set_ = std::make_unique<clitest::StripedImage>(*dir_);
    r_ = dir_->path();
    write("/sys/block/sda/size", "2000000\n");
    write("/sys/block/sda/dev", "8:0\n");
    // The model keeps trailing spaces that the expected listing lacks, so the listing must trim
    // them.
    write("/sys/block/sda/device/model", "WDC WD5000  \n");
    write("/sys/block/sda/device/rev", "01A0\n");
    write("/sys/block/sda/sda1/size", "1000000\n");
    write("/sys/block/sda/sda1/partition", "1\n");
    write("/sys/block/sda/sda2/size", "999000\n");
    write("/sys/block/sda/sda2/partition", "2\n");
    // The udev record is keyed by sda's 8:0 device number; the expected serial=123-01A0 joins its
    // ID_SERIAL_SHORT with the rev file.
    write("/run/udev/data/b8:0", "E:ID_SERIAL_SHORT=123\n");
    write("/sys/block/sdb/size", "4096\n");
    write("/sys/block/sdb/dev", "8:16\n");
    write("/sys/block/ram0/size", "8192\n");
    // Only sda1 is mounted, at m1, which gives sda its Logical Drives comment and adds the Logical
    // Drive m1 row; the proc line gets no row in the expected listing.
    write("/proc/self/mounts", r_ + "/dev/sda1 " + r_ + "/m1 ext4 rw 0 0\nproc /proc proc rw 0 0\n");
    for (const char* folder : {"/dev", "/m1", "/home"}) g_mkdir_with_parents((r_ + folder).c_str(), 0755);
    // The device nodes are there as on a real system (as plain files: only their names are looked at).
    for (const char* node : {"/dev/sda", "/dev/sda1", "/dev/sda2", "/dev/sdb"}) write(node, "");
  }
  // The striped image was made inside dir_, so it is released first, before its directory.
  static void TearDownTestSuite() {
    set_.reset();
    dir_.reset();
  }
  // Every test stops at once unless set_ reports it was made, since several cases use its member
  // files.
  void SetUp() override { ASSERT_TRUE(set_->made); }

  // relative must start with '/'; the parent folders are made first, e.g. /sys/block/sda/sda1 for
  // /sys/block/sda/sda1/size.
  static void write(const std::string& relative, const std::string& text) {
    const std::string path = r_ + relative;
    g_mkdir_with_parents(path.substr(0, path.rfind('/')).c_str(), 0755);
    testutil::writeText(path, text);
  }

  // Arguments are quoted for the shell; none of them holds a single quote.
  static TvxRun tvx(const std::vector<std::string>& args) {
    // The English texts whatever the machine's language.
    std::string command = "LC_ALL=C LANGUAGE= TOLVEX_SYSTEM_ROOT='" + r_ + "' HOME='" + r_ + "/home' '" +
                          testutil::program("tvx") + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    const std::string errFile = dir_->file("stderr.txt");
    TvxRun run;
    // Standard error goes to one file in dir_ that each run overwrites; it is read back because
    // capture returns only standard output.
    run.out = testutil::capture(command + " 2>'" + errFile + "'", &run.status);
    const std::vector<uint8_t> err = testutil::readFile(errFile);
    run.err.assign(err.begin(), err.end());
    return run;
  }

  static std::unique_ptr<testutil::TempDir> dir_;
  static std::unique_ptr<clitest::StripedImage> set_;
  static std::string r_;
};
std::unique_ptr<testutil::TempDir> TvxSources::dir_;
std::unique_ptr<clitest::StripedImage> TvxSources::set_;
std::string TvxSources::r_;

TEST_F(TvxSources, ListsDevicesRootsAndVirtualDriversOneLineEach) {
  const std::string sda = "type=drive|id=" + r_ + "/dev/sda|size=1024000000|model=WDC WD5000|serial=123-01A0" +
                          "|drive letters=sda1,sda2|comment=Logical Drives: " + r_ + "/m1";
  const std::string top = "WDC WD5000-123-01A0 1.024GB Drive (" + r_ + "/dev/sda)\t" + sda + "\n" +
                          "Unknown 2.097MB Drive (" + r_ + "/dev/sdb)\ttype=drive|id=" + r_ +
                          "/dev/sdb|size=2097152\n" +
                          "Logical Drive / Directory\ttype=directory|id=/|name=Logical Drive /\n" +
                          "Logical Drive " + r_ + "/m1 Directory\ttype=directory|id=" + r_ + "/m1|name=Logical Drive " +
                          r_ + "/m1\n" +
                          r_ + "/home Directory\ttype=directory|id=" + r_ + "/home|name=" + r_ + "/home\n";
  const std::string partitions = " 512.0MB Partition (" + r_ + "/dev/sda1)\ttype=partition|id=" + r_ +
                                 "/dev/sda1|size=512000000|drive letters=sda1\n" +
                                 " 511.5MB Partition (" + r_ + "/dev/sda2)\ttype=partition|id=" + r_ +
                                 "/dev/sda2|size=511488000|drive letters=sda2\n";
  const std::string driver = set_->driverLine("set");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // A partition and a virtual driver have no children, so listing them prints nothing; sdb has no
  // partition files, so its JSON is an empty array rather than no output.
  const Case cases[] = {
      {{"sources"}, top},
      {{"sources", r_ + "/dev/sda"}, partitions},
      {{"sources", r_ + "/dev/sda1"}, ""},
      {{"--driver", driver, "sources"},
       top + " 1.180MB RAID0 Driver (set)\t" + driver + "|size=1179648|custom=\n"},
      {{"--driver", driver, "sources", "set"}, ""},  // a virtual driver has no children
      {{"--format", "json", "sources", r_ + "/dev/sda"},
       "[\n  {\"label\": \" 512.0MB Partition (" + r_ + "/dev/sda1)\", \"description\": \"type=partition|id=" + r_ +
           "/dev/sda1|size=512000000|drive letters=sda1\", \"fields\": {\"type\": \"partition\", \"id\": \"" + r_ +
           "/dev/sda1\", \"size\": \"512000000\", \"drive letters\": \"sda1\"}},\n"
           "  {\"label\": \" 511.5MB Partition (" + r_ + "/dev/sda2)\", \"description\": \"type=partition|id=" + r_ +
           "/dev/sda2|size=511488000|drive letters=sda2\", \"fields\": {\"type\": \"partition\", \"id\": \"" + r_ +
           "/dev/sda2\", \"size\": \"511488000\", \"drive letters\": \"sda2\"}}\n]\n"},
      {{"--format", "json", "sources", r_ + "/dev/sdb"}, "[]\n"},
  };
  // Every case must exit 0, print exactly its text and leave standard error empty.
  for (const Case& c : cases) {
    TvxRun run = tvx(c.args);
    EXPECT_EQ(run.status, 0) << c.args.back() << "\n" << run.err;
    EXPECT_EQ(run.out, c.out) << c.args.back();
    EXPECT_EQ(run.err, "") << c.args.back();
  }
}

TEST_F(TvxSources, JsonEscapesQuotesControlsAndBrokenUtf8) {
  const std::string folder = r_ + "/home/names";
  g_mkdir_with_parents(folder.c_str(), 0755);
  testutil::writeText(folder + "/a\"b\\c\td", "");
  testutil::writeText(folder + "/b\xff.img", "");
  TvxRun run = tvx({"--format", "json", "sources", folder});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"name\": \"a\\\"b\\\\c\\u0009d\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"name\": \"b\xef\xbf\xbd.img\""), std::string::npos) << run.out;
}

// Failures print nothing on standard output, the engine's message on standard error.
TEST_F(TvxSources, FailuresExitOneWithTheEnginesMessage) {
  const std::string missing = r_ + "/missing";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // A driver error names the component or driver that failed, then the reason in parentheses. A
  // path that is not there fails with status 1, whether it is a folder or a device, while an
  // unknown --charset is a usage error with status 2.
  const Case cases[] = {
      {{"--driver", "id=set|type=raid0|blockSize=4096|components=" + set_->components() + "," + missing, "sources"},
       1,
       "Cannot initialize " + missing + "\n(invalid file: " + missing + ": No such file or directory)\n"},
      {{"--driver", "id=bad|type=raid0|components=" + set_->member(0), "sources"},
       1,
       "Cannot initialize bad\n(blockSize: missing)\n"},
      {{"--driver", "id=odd|type=mirror|components=" + set_->member(0), "sources"},
       1,
       "Cannot initialize odd\n(invalid type)\n"},
      {{"--driver", "id=one|type=range|components=" + set_->member(0) + ",x", "sources"},
       1,
       "Cannot initialize x\n(invalid file: x: No such file or directory)\n"},
      {{"sources", r_ + "/nowhere"}, 1, "Cannot list " + r_ + "/nowhere: No such file or directory.\n"},
      // A device that is not there is said to be missing, not listed as empty.
      {{"sources", r_ + "/dev/nonexist"}, 1, "Cannot list " + r_ + "/dev/nonexist: No such file or directory.\n"},
      {{"--charset", "NO-SUCH-SET", "sources"}, 2, "tvx: --charset: unknown character set NO-SUCH-SET\n"},
  };
  // Every failure leaves standard output empty.
  for (const Case& c : cases) {
    TvxRun run = tvx(c.args);
    EXPECT_EQ(run.status, c.status) << c.args.front();
    EXPECT_EQ(run.out, "") << c.args.front();
    EXPECT_EQ(run.err, c.err) << c.args.front();
  }
}

}  // namespace
