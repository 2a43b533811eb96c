// Which mounts and stacked devices keep a disk or partition from being written.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "storage/linux/DeviceUse.h"
#include "support/TestUtil.h"

namespace {

// sda with sda1 mounted and sda2 under a device-mapper volume, sdb mounted
// whole (no partition table) through a link name, sdc unused.
class DeviceUseMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    t = dir.path();
    roots.sysBlock = t + "/sys/block";
    roots.sysClassBlock = t + "/sys/class/block";
    roots.mounts = t + "/mounts";
    roots.dev = t + "/dev";
    for (const char* d : {"/dev/disk/by-label", "/sys/block/sda/sda1", "/sys/block/sda/sda2/holders/dm-0",
                          "/sys/block/sdb", "/sys/block/sdc/sdc1"})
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

std::vector<std::string> words(const std::vector<DeviceUse>& uses) {
  std::vector<std::string> out;
  for (const DeviceUse& use : uses)
    out.push_back(use.device + (use.mountPoint.empty() ? " held by " + use.holder : " at " + use.mountPoint));
  return out;
}

TEST_F(DeviceUseMachine, MountsAndHoldersOfTheDeviceItsPartitionsAndItsDisk) {
  struct Case {
    std::string device;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // A whole disk is in use through any of its partitions.
      {t + "/dev/sda",
       {t + "/dev/sda1 at /media/data", t + "/dev/sda2 held by " + t + "/dev/dm-0"}},
      {t + "/dev/sda1", {t + "/dev/sda1 at /media/data"}},
      {t + "/dev/sda2", {t + "/dev/sda2 held by " + t + "/dev/dm-0"}},
      // Mounted whole, and reached through a link name.
      {t + "/dev/sdb", {t + "/dev/sdb at /media/card"}},
      {t + "/dev/disk/by-label/CARD", {t + "/dev/sdb at /media/card"}},
      {t + "/dev/sdc", {}},
      {t + "/dev/sdc1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(words(deviceUses(c.device, roots)), c.expected) << c.device;
}

TEST_F(DeviceUseMachine, APartitionOfADiskMountedWholeIsInUse) {
  testutil::writeText(roots.mounts, t + "/dev/sdc /media/whole vfat rw 0 0\n");
  EXPECT_EQ(words(deviceUses(t + "/dev/sdc1", roots)), std::vector<std::string>{t + "/dev/sdc at /media/whole"});
}

}  // namespace
