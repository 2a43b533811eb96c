// Writes that would change what the Source reads are recognised before they start.
#include <gtest/gtest.h>
#include <unistd.h>

#include "storage/SourceOverlap.h"
#include "support/TestUtil.h"

namespace {

TEST(SourceOverlap, WritesThatReachTheSource) {
  testutil::TempDir dir;
  const std::string d = dir.path();
  for (const char* name : {"/a.img", "/b.img", "/m0", "/m1", "/m2"}) testutil::writeText(d + name, "x");
  ASSERT_EQ(link((d + "/a.img").c_str(), (d + "/hard.img").c_str()), 0);
  ASSERT_EQ(symlink((d + "/a.img").c_str(), (d + "/soft.img").c_str()), 0);
  const std::string dev = d + "/dev";
  // part is a range over m0, and set is a raid5 over part, m1 and m2, with a blank and a tab after
  // the commas. loop is a jbod that names itself.
  const std::vector<std::string> drivers = {
      "id=part|type=range|components=" + d + "/m0|rangeOffset=0|rangeSize=1|custom=",
      "id=set|type=raid5|components=part, " + d + "/m1,\t" + d + "/m2|blockSize=512|custom=",
      "id=loop|type=jbod|components=loop|custom=",
  };
  // A file line whose second field stays empty.
  auto file = [&](const std::string& name) { return DriveItem{"type=file|id=" + d + name, ""}; };
  const DriveItem disk{"type=drive|id=" + dev + "/sda|drive letters=sda1,sda2", dev + "/sda"};
  const DriveItem diskPicked{"type=drive|id=" + dev + "/sda", dev + "/sda"};
  // The partition item's second field lists both the disk and the partition.
  const DriveItem partition{"type=partition|id=" + dev + "/sda1|drive letters=sda1", dev + "/sda|" + dev + "/sda1"};
  const DriveItem otherDisk{"type=drive|id=" + dev + "/sdb", dev + "/sdb"};
  // A partition nobody picked, with an empty second field. It is still reached when the Source is
  // the disk line whose drive letters list sda2.
  const DriveItem unpickedPartition{"type=partition|id=" + dev + "/sda2", ""};

  struct Case {
    const char* what;
    DriveItem target;
    DriveItem source;
    bool reaches;
  };
  const Case cases[] = {
      {"the Source file itself", file("/a.img"), file("/a.img"), true},
      {"another file", file("/b.img"), file("/a.img"), false},
      {"a hard link to the Source file", file("/hard.img"), file("/a.img"), true},
      {"a symbolic link to the Source file", file("/soft.img"), file("/a.img"), true},
      {"a file that does not exist yet", file("/new.img"), file("/a.img"), false},
      {"the disk of the Source partition", diskPicked, partition, true},
      {"a partition of the Source disk", partition, diskPicked, true},
      {"a partition the Source disk line names", unpickedPartition, disk, true},
      {"another disk", otherDisk, partition, false},
      {"a member below a range inside the Source RAID", file("/m0"), {drivers[1], "set"}, true},
      {"a direct member of the Source RAID", file("/m2"), {drivers[1], "set"}, true},
      {"a file the RAID does not use", file("/a.img"), {drivers[1], "set"}, false},
      {"a driver that names itself ends the walk", file("/a.img"), {drivers[2], "loop"}, false},
  };
  // None of the device paths under dev exist, so those cases can only be decided from the item
  // descriptions.
  for (const Case& c : cases) EXPECT_EQ(writeReachesSource(c.target, c.source, drivers, dev), c.reaches) << c.what;
}

TEST(SourceOverlap, OnlyDevicesHoldPaths) {
  testutil::TempDir dir;
  EXPECT_FALSE(pathIsOnDevice(dir.file("x"), "type=file|id=" + dir.file("x")));
  // Only a drive or partition line can hold a path: a file line and a raid line give false.
  EXPECT_FALSE(pathIsOnDevice(dir.file("x"), "type=raid0|id=r|components=a"));
  // A device node that is no block device holds nothing.
  testutil::writeText(dir.file("sda"), "");
  EXPECT_FALSE(pathIsOnDevice(dir.file("x"), "type=drive|id=" + dir.file("sda")));
}

}  // namespace
