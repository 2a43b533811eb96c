// Which mounts keep a disk or partition from being written.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "storage/linux/SourceGuard.h"
#include "support/TestUtil.h"

namespace {

// sda with sda1 mounted, sdb mounted whole (no partition table) and reached
// through a link name too, sdc with an unmounted partition.
class MountsOf : public ::testing::Test {
 protected:
  void SetUp() override {
    t = dir.path();
    roots.sysBlock = t + "/sys/block";
    roots.sysClassBlock = t + "/sys/class/block";
    roots.mounts = t + "/mounts";
    roots.dev = t + "/dev";
    for (const char* d : {"/dev/disk/by-label", "/sys/block/sda/sda1", "/sys/block/sda/sda2", "/sys/block/sdb",
                          "/sys/block/sdc/sdc1"})
      ASSERT_EQ(g_mkdir_with_parents((t + d).c_str(), 0755), 0) << d;
    for (const char* part : {"/sys/block/sda/sda1", "/sys/block/sda/sda2", "/sys/block/sdc/sdc1"})
      testutil::writeText(t + part + "/partition", "1\n");
    for (const char* node : {"/dev/sda", "/dev/sda1", "/dev/sda2", "/dev/sdb", "/dev/sdc", "/dev/sdc1"})
      testutil::writeText(t + node, "");
    ASSERT_EQ(symlink((t + "/dev/sdb").c_str(), (t + "/dev/disk/by-label/CARD").c_str()), 0);
    testutil::writeText(roots.mounts, t + "/dev/sda1 /media/data ext4 rw 0 0\n" +
                                          "proc /proc proc rw 0 0\n" +
                                          t + "/dev/sdb /media/card vfat rw 0 0\n");
  }

  testutil::TempDir dir;
  std::string t;
  SourceRoots roots;
};

TEST_F(MountsOf, TheDeviceAndItsPartitions) {
  struct Case {
    std::string device;
    std::vector<std::string> mountPoints;
  };
  const Case cases[] = {
      // A whole disk is in use through any of its partitions.
      {t + "/dev/sda", {"/media/data"}},
      {t + "/dev/sda1", {"/media/data"}},
      {t + "/dev/sda2", {}},
      // Mounted whole, and reached through a link name.
      {t + "/dev/sdb", {"/media/card"}},
      {t + "/dev/disk/by-label/CARD", {"/media/card"}},
      {t + "/dev/sdc", {}},
      {t + "/dev/sdc1", {}},
      // Not a device at all.
      {t + "/mounts", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const MountEntry& mount : mountsOf(c.device, roots)) got.push_back(mount.mountPoint);
    EXPECT_EQ(got, c.mountPoints) << c.device;
  }
}

TEST_F(MountsOf, APartitionOfADiskMountedWhole) {
  testutil::writeText(roots.mounts, t + "/dev/sdc /media/whole vfat rw 0 0\n");
  ASSERT_EQ(mountsOf(t + "/dev/sdc1", roots).size(), 1u);
  EXPECT_EQ(mountsOf(t + "/dev/sdc1", roots)[0].mountPoint, "/media/whole");
}

}  // namespace
