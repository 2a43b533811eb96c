/*
 * Tests writesToSource and mountsOf. writesToSource decides whether writing a target path would
 * change what a Source reads; mountsOf finds the mounts that belong to a device. The fixture
 * builds a fake machine under a temporary folder: sysfs-like entries for disks, partitions and a
 * loop device, a mounts table, and device names that are plain files. It passes their locations as
 * SourceRoots, so the checks read these instead of the system's. Each refusal is checked with its
 * exact reason text, and a last test uses the real system, skipping where the temporary folder
 * sits on no block device.
 */
#include "storage/linux/SourceGuard.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "support/TestUtil.h"

namespace {

// A fake machine: disk sdz with partitions sdz1 (mounted, and holding the
// folder the test's files lie in) and sdz2, disk sdy, and loop7 backed by
// files/a.img.
class SourceGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    r_ = dir_.path();
    roots_.sysBlock = r_ + "/sys/block";
    roots_.sysClassBlock = r_ + "/sys/class/block";
    roots_.mounts = r_ + "/proc/self/mounts";
    roots_.dev = r_ + "/dev";
    // Each path only has to exist with some content; which of them count as disks or partitions
    // follows from where the files sit.
    for (const char* file : {"/sys/block/sdz/size", "/sys/block/sdz/sdz1/partition", "/sys/block/sdz/sdz2/partition",
                             "/sys/block/sdy/size", "/dev/sdz", "/dev/sdz1", "/dev/sdz2", "/dev/sdy", "/dev/loop7",
                             "/files/a.img", "/files/b.img"})
      write(file, "1\n");
    write("/sys/block/loop7/loop/backing_file", r_ + "/files/a.img\n");
    // The mount point holds an octal escape for a space, as mount tables write it, and mountsOf is
    // expected to report it as "/m 1". The second line mounts no fake device.
    write("/proc/self/mounts", r_ + "/dev/sdz1 " + r_ + "/m\\0401 vfat rw 0 0\nproc /proc proc rw 0 0\n");
    // A hard link and a symbolic link to a.img, which the guard must still treat as the Source
    // itself.
    ASSERT_EQ(::link((r_ + "/files/a.img").c_str(), (r_ + "/files/hard.img").c_str()), 0);
    ASSERT_EQ(::symlink((r_ + "/files/a.img").c_str(), (r_ + "/files/soft.img").c_str()), 0);
    // The test's own folder lives on the fake partition sdz1.
    struct stat info {};
    ASSERT_EQ(::stat(r_.c_str(), &info), 0);
    // The folder's own device number, written as major:minor, is linked to sdz1 under
    // sys/dev/block, so files in the temporary folder count as lying on sdz1.
    const std::string numbers = std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
    g_mkdir_with_parents((r_ + "/sys/dev/block").c_str(), 0755);
    ASSERT_EQ(::symlink((r_ + "/sys/block/sdz/sdz1").c_str(), (r_ + "/sys/dev/block/" + numbers).c_str()), 0);
  }
  void write(const std::string& relative, const std::string& text) {
    const std::string path = r_ + relative;
    // Creates every parent folder before the file is written.
    g_mkdir_with_parents(path.substr(0, path.rfind('/')).c_str(), 0755);
    testutil::writeText(path, text);
  }
  testutil::TempDir dir_;
  std::string r_;
  SourceRoots roots_;
};

TEST_F(SourceGuard, WritingIsRefusedWhereverItWouldReachTheSource) {
  struct Case {
    const char* target;
    const char* source;
    const char* why;  // "" when the target may be written
  };
  const Case cases[] = {
      {"/files/a.img", "/files/a.img", "@/files/a.img is the Source @/files/a.img itself."},
      {"/files/hard.img", "/files/a.img", "@/files/hard.img is the Source @/files/a.img itself."},
      {"/files/soft.img", "/files/a.img", "@/files/soft.img is the Source @/files/a.img itself."},
      {"/files/a.img", "/files/b.img", ""},
      {"/files/new.img", "/files/a.img", ""},
      {"/files/a.img", "/files/missing", ""},
      // Devices of one disk: a disk and its partitions, and two partitions,
      // which can overlap (an extended partition holds the logical ones).
      {"/dev/sdz", "/dev/sdz1", "@/dev/sdz is on the same disk as the Source @/dev/sdz1."},
      {"/dev/sdz2", "/dev/sdz", "@/dev/sdz2 is on the same disk as the Source @/dev/sdz."},
      {"/dev/sdz1", "/dev/sdz2", "@/dev/sdz1 is on the same disk as the Source @/dev/sdz2."},
      {"/dev/sdz", "/dev/sdy", ""},
      // The folder of the test's files lies on sdz1.
      {"/dev/sdz", "/files/a.img", "@/dev/sdz holds the Source @/files/a.img."},
      {"/dev/sdy", "/files/a.img", ""},
      {"/files/new.img", "/dev/sdz", "@/files/new.img lies in a file system on the Source @/dev/sdz."},
      {"/files/not/yet/made", "/dev/sdz1", "@/files/not/yet/made lies in a file system on the Source @/dev/sdz1."},
      {"/files/b.img", "/dev/sdy", ""},
      // loop7 reads and writes files/a.img.
      {"/dev/loop7", "/files/a.img", "@/dev/loop7 is kept in @/files/a.img. @/files/a.img is the Source @/files/a.img itself."},
      {"/files/a.img", "/dev/loop7", "@/dev/loop7 is kept in @/files/a.img. @/files/a.img is the Source @/files/a.img itself."},
      {"/dev/loop7", "/files/b.img", ""},
  };
  for (const Case& c : cases) {
    std::string why;
    // The Source list holds a single path in every case.
    const bool refused = writesToSource(r_ + c.target, {r_ + c.source}, why, roots_);
    std::string expected = c.why;  // @ stands for the fake machine's root
    // Each @ becomes the root. The search resumes past the inserted root, so an @ inside the root
    // text is not replaced again.
    for (size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@', at + r_.size()))
      expected.replace(at, 1, r_);
    // A refusal must come with a reason, and a permitted write with an empty one.
    EXPECT_EQ(refused, !expected.empty()) << c.target << " over " << c.source;
    EXPECT_EQ(why, expected) << c.target << " over " << c.source;
  }
}

// Two nodes of one device number are one device, whatever their names.
TEST_F(SourceGuard, TwoNodesOfOneDeviceAreOneDevice) {
  g_mkdir_with_parents((r_ + "/other").c_str(), 0755);
  const dev_t number = makedev(7, 250);
  // Making block device nodes needs privileges the test may lack, so it skips rather than fails.
  if (::mknod((r_ + "/files/node").c_str(), S_IFBLK | 0600, number) != 0 ||
      ::mknod((r_ + "/other/node2").c_str(), S_IFBLK | 0600, number) != 0)
    GTEST_SKIP() << "no device nodes can be made here";
  // A different minor number makes a different device, which must not be refused.
  ASSERT_EQ(::mknod((r_ + "/other/node3").c_str(), S_IFBLK | 0600, makedev(7, 251)), 0);
  std::string why;
  // Both nodes carry device number 7:250, so they count as one device even in different folders
  // under different names.
  EXPECT_TRUE(writesToSource(r_ + "/other/node2", {r_ + "/files/node"}, why, roots_));
  EXPECT_EQ(why, r_ + "/other/node2 is the Source " + r_ + "/files/node itself.");
  EXPECT_FALSE(writesToSource(r_ + "/other/node3", {r_ + "/files/node"}, why, roots_));
}

TEST_F(SourceGuard, ADiskIsInUseWhenItOrOneOfItsPartitionsIsMounted) {
  struct Case {
    const char* path;
    size_t mounts;
  };
  // sdz counts the mount of its partition sdz1; sdz2, sdy and the image file have no mounts.
  for (const Case& c : {Case{"/dev/sdz", 1}, Case{"/dev/sdz1", 1}, Case{"/dev/sdz2", 0}, Case{"/dev/sdy", 0},
                        Case{"/files/a.img", 0}}) {
    const std::vector<MountEntry> found = mountsOf(r_ + c.path, roots_);
    ASSERT_EQ(found.size(), c.mounts) << c.path;
    if (c.mounts) {
      EXPECT_EQ(found[0].device, r_ + "/dev/sdz1");
      EXPECT_EQ(found[0].mountPoint, r_ + "/m 1");
    }
  }
}

// On the real machine: a file lives on the device of its file system.
TEST(SourceGuardHere, AFileLivesOnTheDeviceOfItsFileSystem) {
  testutil::TempDir dir;
  const std::string file = dir.file("image.img");
  testutil::writeText(file, "x");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  char link[64];
  // The sysfs link for the file's device number; its resolved path ends in the kernel's name for
  // that device.
  std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(info.st_dev), minor(info.st_dev));
  char* target = ::realpath(link, nullptr);
  if (!target) GTEST_SKIP() << "the temporary folder is on no block device";
  const std::string name = std::string(target).substr(std::string(target).rfind('/') + 1);
  std::free(target);
  const std::string device = "/dev/" + name;
  struct stat node {};
  // Skips when /dev has no block device of that name.
  if (::stat(device.c_str(), &node) != 0 || !S_ISBLK(node.st_mode)) GTEST_SKIP() << "no " << device;
  std::string why;
  // The file and a not-yet-made file in its folder lie on that device, and the device holds the
  // file, so all three writes are refused. /dev/null shares nothing with the file.
  EXPECT_TRUE(writesToSource(file, {device}, why));
  EXPECT_TRUE(writesToSource(dir.file("new"), {device}, why));
  EXPECT_TRUE(writesToSource(device, {file}, why));
  EXPECT_FALSE(writesToSource("/dev/null", {file}, why));
}

}  // namespace
