/*
 * Tests listSources, which turns a path into description lines for its child sources, on a fake
 * machine built in a temporary directory. SourceRoots points every sysfs, udev, mounts, dev and
 * home lookup there, so nothing of the real machine is read. The empty path lists disks, then
 * mounted file systems, then home. A disk lists its partitions, and a directory lists its entries.
 * The tests also cover DevicesInfo::properties, the log lines for skipped sources, and the parsing
 * of the "Hidden Devices" setting.
 */
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "main/Config.h"
#include "storage/linux/DevicesInfo.h"
#include "storage/linux/DrivesVFS.h"
#include "support/TestUtil.h"

using testutil::logText;

namespace {

// A small machine: two disks with partitions, a bound loop device, things that
// are never listed (a RAM disk, an unbound loop, an empty reader), a hidden disk.
class FakeMachine : public ::testing::Test {
 protected:
  // Each root is set before any disk is written, because the helpers below write relative to t.
  void SetUp() override {
    t = dir.path();
    roots.sysBlock = t + "/sys/block";
    roots.sysClassBlock = t + "/sys/class/block";
    roots.mounts = t + "/mounts";
    roots.udevData = t + "/udev";
    roots.dev = t + "/dev";
    roots.home = t + "/home";
    // "/m 2" holds a space, so the mounts file must spell it with an octal escape.
    for (const char* d : {"/dev", "/home", "/m1", "/m 2", "/m3", "/shm", "/udev"}) mkdir(t + d);

    // Sizes are in 512-byte sectors: the listing shows sda as 2000000 × 512 = 1024000000 bytes.
    disk("sda", "8:0", 2000000, {{"sda1", 1000000}, {"sda2", 999000}, {"sda10", 100}});
    write("/sys/block/sda/device/model", "WDC WD5000   \n");
    write("/sys/block/sda/device/rev", "01A0\n");
    // The udev file is named by the disk's major:minor number. The short serial 123 and the sysfs
    // rev 01A0 combine into the serial "123-01A0", and ID_ATA_SATA makes the bus type SATA.
    write("/udev/b8:0", "S:disk/by-id/x\nE:ID_SERIAL_SHORT=123\nE:ID_BUS=ata\nE:ID_ATA_SATA=1\n");

    disk("sdb", "8:16", 4096, {});
    // The control byte and the "|" in the model both show as "." in the listing, since "|"
    // separates description fields. With no short serial, the serial is just the revision 1.00.
    write("/udev/b8:16", "E:ID_MODEL=Flash\x01|Disk\nE:ID_REVISION=1.00\nE:ID_BUS=usb\n");
    write("/sys/block/sdb/removable", "1\n");

    // loop0 has no size and no backing file, and is not listed. loop1 has a backing file and is
    // listed as 8 × 512 = 4096 bytes. ram0 and the empty sr0 are never listed.
    disk("loop0", "7:0", 0, {});
    disk("loop1", "7:1", 8, {});
    write("/sys/block/loop1/loop/backing_file", "/srv/image\n");
    disk("ram0", "1:0", 8192, {});
    disk("sdc", "8:32", 8, {});
    disk("sr0", "11:0", 0, {});

    // "\\040" in the mounts file decodes to a space, giving "/m 2". proc and tmpfs are not listed,
    // and sda1 is mounted twice but listed once. sdb is mounted whole, with no partition.
    write("/mounts", t + "/dev/sda1 " + t + "/m1 ext4 rw 0 0\n" +
                         "proc /proc proc rw 0 0\n" +
                         t + "/dev/sda2 " + t + "/m\\0402 vfat rw 0 0\n" +
                         "tmpfs " + t + "/shm tmpfs rw 0 0\n" +
                         t + "/dev/sdb " + t + "/m3 vfat rw 0 0\n" +
                         t + "/dev/sda1 " + t + "/m1 ext4 rw 0 0\n");
    // Spaces, tabs and empty pieces around the commas are ignored. This hides the sdc disk and the
    // /m3 mount.
    config.set("Hidden Devices", " " + t + "/dev/sdc ,\t" + t + "/m3, ");
  }

  void mkdir(const std::string& path) { ASSERT_EQ(g_mkdir_with_parents(path.c_str(), 0755), 0) << path; }
  void write(const std::string& relative, const std::string& text) {
    // Parent directories are created first, so any sysfs or udev path can be written directly.
    mkdir(t + relative.substr(0, relative.rfind('/')));
    testutil::writeText(t + relative, text);
  }
  // Writes a disk's size and device number, and for each partition its size and a 1-based
  // partition index in list order.
  void disk(const std::string& name, const std::string& number, uint64_t sectors,
            std::vector<std::pair<std::string, uint64_t>> partitions) {
    write("/sys/block/" + name + "/size", std::to_string(sectors) + "\n");
    write("/sys/block/" + name + "/dev", number + "\n");
    int index = 1;
    for (auto& [part, size] : partitions) {
      write("/sys/block/" + name + "/" + part + "/size", std::to_string(size) + "\n");
      write("/sys/block/" + name + "/" + part + "/partition", std::to_string(index++) + "\n");
    }
  }

  testutil::TempDir dir;
  std::string t;
  SourceRoots roots;
  Config config;
};

TEST_F(FakeMachine, TopLevelListsDisksThenMountedFileSystemsThenHome) {
  std::vector<std::string> lines;
  testutil::clearLog();
  ASSERT_TRUE(listSources("", roots, config, lines));
  const std::vector<std::string> expected = {
      "type=drive|id=" + t + "/dev/loop1|size=4096",
      "type=drive|id=" + t + "/dev/sda|size=1024000000|model=WDC WD5000|serial=123-01A0" +
          "|drive letters=sda1,sda2,sda10|comment=Logical Drives: " + t + "/m1, " + t + "/m 2",
      "type=drive|id=" + t + "/dev/sdb|size=2097152|model=Flash..Disk|serial=1.00",
      "type=directory|id=/|name=Logical Drive /",
      "type=directory|id=" + t + "/m1|name=Logical Drive " + t + "/m1",
      "type=directory|id=" + t + "/m 2|name=Logical Drive " + t + "/m 2",
      "type=directory|id=" + t + "/home|name=" + t + "/home",
  };
  EXPECT_EQ(lines, expected);
  const std::string log = logText();
  // Each hidden disk and each hidden mount leaves a log line naming its path.
  EXPECT_NE(log.find("DrivesVFS(159): " + t + "/dev/sdc\n"), std::string::npos) << log;
  EXPECT_NE(log.find("DrivesVFS(235): " + t + "/m3\n"), std::string::npos) << log;
  EXPECT_NE(log.find("DevicesInfo(154)\n"), std::string::npos) << log;  // loop1 describes nothing

  Config properties;
  // Bus type and removable state come from the udev and sysfs files above.
  ASSERT_TRUE(DevicesInfo::properties(t + "/dev/sdb", roots, properties));
  EXPECT_EQ(properties.getString("Bus Type"), "USB");
  EXPECT_EQ(properties.getString("Removable Media"), "1");
  EXPECT_EQ(properties.getString("Sector Size"), "512");
  Config sata;
  ASSERT_TRUE(DevicesInfo::properties(t + "/dev/sda", roots, sata));
  EXPECT_EQ(sata.getString("Bus Type"), "SATA");
  EXPECT_EQ(sata.getString("Removable Media"), "0");
}

TEST_F(FakeMachine, ChildrenOfADiskAreItsPartitions) {
  std::vector<std::string> lines;
  // Partition sizes are also shown in bytes: sda2 is 999000 × 512 = 511488000.
  ASSERT_TRUE(listSources(t + "/dev/sda", roots, config, lines));
  const std::vector<std::string> expected = {
      "type=partition|id=" + t + "/dev/sda1|size=512000000|drive letters=sda1",
      "type=partition|id=" + t + "/dev/sda2|size=511488000|drive letters=sda2",
      "type=partition|id=" + t + "/dev/sda10|size=51200|drive letters=sda10",
  };
  EXPECT_EQ(lines, expected);

  lines.clear();
  // A partition, or a disk mounted whole with no partitions, has no children, but listing it still
  // succeeds.
  EXPECT_TRUE(listSources(t + "/dev/sda1", roots, config, lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(listSources(t + "/dev/sdb", roots, config, lines));
  EXPECT_TRUE(lines.empty());
}

// Entries come back in name order. A name containing "|" cannot be put in a description, and a
// dangling link cannot be opened; both are skipped with a log line, not listed.
TEST_F(FakeMachine, DirectoryEntriesAreSortedAndUnrepresentableOnesSkipped) {
  const std::string folder = t + "/home/images";
  mkdir(folder + "/sub");
  testutil::writeText(folder + "/b.txt", "hello");
  testutil::writeText(folder + "/a.txt", "");
  testutil::writeText(folder + "/x|y.img", "bar");
  ASSERT_EQ(symlink((folder + "/gone").c_str(), (folder + "/dangling").c_str()), 0);

  std::vector<std::string> lines;
  testutil::clearLog();
  ASSERT_TRUE(listSources(folder, roots, config, lines));
  const std::vector<std::string> expected = {
      "type=file|size=0|id=" + folder + "/a.txt|name=a.txt",
      "type=file|size=5|id=" + folder + "/b.txt|name=b.txt",
      "type=directory|id=" + folder + "/sub|name=sub",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_NE(logText().find("DrivesVFS(391): " + folder + "/dangling No such file or directory\n"),
            std::string::npos);
  EXPECT_NE(logText().find("DrivesVFS(391): " + folder + "/x|y.img"), std::string::npos);

  testutil::clearLog();
  // A path that does not exist makes listSources return false, and its log line begins with the
  // path.
  EXPECT_FALSE(listSources(t + "/nowhere", roots, config, lines));
  EXPECT_EQ(logText().rfind("DrivesVFS(365): " + t + "/nowhere ", 0), 0u);
}

TEST(DrivesVFS, HiddenDevicesDropBlanksAndEmptyPieces) {
  Config config;
  // Blanks around each piece are trimmed and empty pieces between commas are dropped.
  config.set("Hidden Devices", " /dev/sda ,, \t/dev/sdb\t,");
  DrivesVFS drives(config);
  EXPECT_EQ(drives.hiddenDevices(), (std::vector<std::string>{"/dev/sda", "/dev/sdb"}));
}

}  // namespace
