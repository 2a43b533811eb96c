#pragma once
// What keeps a block device from being written safely: a file system mounted
// from it (or from one of its partitions, or from the whole disk a partition
// belongs to) and the devices stacked on it (device mapper, software RAID).
// Read from the mount table and sysfs, so it needs no access to the device.
#include <string>
#include <vector>

#include "storage/linux/MountTable.h"

struct DeviceUse {
  std::string device;      // the node in use: the device itself, a partition or the whole disk
  std::string mountPoint;  // where it is mounted; empty for a holder
  std::string holder;      // the device stacked on it ("/dev/dm-0"); empty for a mount
};

// Every use of deviceId (a path under roots.dev, or a link to one). Empty when
// nothing uses it. The kernel's refusal of an exclusive open stays the last word;
// this tells the person why before anything is asked or written.
std::vector<DeviceUse> deviceUses(const std::string& deviceId, const SourceRoots& roots = SourceRoots());
