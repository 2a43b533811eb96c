#include "storage/linux/DeviceUse.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "support/TestUtil.h"

namespace {

// A fake machine: disk sdz with partitions sdz1 (mounted) and sdz2, disk sdy.
class DeviceUse : public ::testing::Test {
 protected:
  void SetUp() override {
    r_ = dir_.path();
    roots_.sysBlock = r_ + "/sys/block";
    roots_.sysClassBlock = r_ + "/sys/class/block";
    roots_.mounts = r_ + "/proc/self/mounts";
    roots_.dev = r_ + "/dev";
    for (const char* file : {"/sys/block/sdz/size", "/sys/block/sdz/sdz1/partition", "/sys/block/sdz/sdz2/partition",
                             "/sys/block/sdy/size", "/dev/sdz", "/dev/sdz1", "/dev/sdz2", "/dev/sdy", "/files/a.img",
                             "/files/b.img"})
      write(file, "1\n");
    write("/proc/self/mounts", r_ + "/dev/sdz1 " + r_ + "/m\\0401 vfat rw 0 0\nproc /proc proc rw 0 0\n");
    ASSERT_EQ(::link((r_ + "/files/a.img").c_str(), (r_ + "/files/hard.img").c_str()), 0);
    ASSERT_EQ(::symlink((r_ + "/files/a.img").c_str(), (r_ + "/files/soft.img").c_str()), 0);
  }
  void write(const std::string& relative, const std::string& text) {
    const std::string path = r_ + relative;
    g_mkdir_with_parents(path.substr(0, path.rfind('/')).c_str(), 0755);
    testutil::writeText(path, text);
  }
  testutil::TempDir dir_;
  std::string r_;
  SourceRoots roots_;
};

TEST_F(DeviceUse, SameFileSameDeviceOrDiskAndPartitionOverlap) {
  struct Case {
    const char* a;
    const char* b;
    bool overlaps;
  };
  const Case cases[] = {
      {"/files/a.img", "/files/a.img", true},    {"/files/a.img", "/files/hard.img", true},
      {"/files/soft.img", "/files/a.img", true}, {"/files/a.img", "/files/b.img", false},
      {"/dev/sdz", "/dev/sdz1", true},           {"/dev/sdz2", "/dev/sdz", true},
      {"/dev/sdz1", "/dev/sdz2", false},         {"/dev/sdz", "/dev/sdy", false},
      {"/files/a.img", "/files/missing", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storageOverlaps(r_ + c.a, r_ + c.b, roots_), c.overlaps) << c.a << " " << c.b;
    EXPECT_EQ(storageOverlaps(r_ + c.b, r_ + c.a, roots_), c.overlaps) << c.b << " " << c.a;
  }
}

TEST_F(DeviceUse, ADiskIsInUseWhenItOrOneOfItsPartitionsIsMounted) {
  struct Case {
    const char* path;
    size_t mounts;
  };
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

// On the real machine: a file overlaps the device that holds its file system.
TEST(DeviceUseHere, AFileLivesOnTheDeviceOfItsFileSystem) {
  testutil::TempDir dir;
  const std::string file = dir.file("image.img");
  testutil::writeText(file, "x");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  char link[64];
  std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(info.st_dev), minor(info.st_dev));
  char* target = ::realpath(link, nullptr);
  if (!target) GTEST_SKIP() << "the temporary folder is on no block device";
  const std::string name = std::string(target).substr(std::string(target).rfind('/') + 1);
  std::free(target);
  const std::string device = "/dev/" + name;
  struct stat node {};
  if (::stat(device.c_str(), &node) != 0 || !S_ISBLK(node.st_mode)) GTEST_SKIP() << "no " << device;
  EXPECT_TRUE(storageOverlaps(file, device));
  EXPECT_TRUE(storageOverlaps(device, file));
  EXPECT_FALSE(storageOverlaps(file, "/dev/null"));
}

}  // namespace
