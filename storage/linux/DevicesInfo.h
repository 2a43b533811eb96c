#pragma once
// The properties of one disk, gathered from sysfs and the udev database without
// opening the device (so listing needs no access rights to the disks).
#include <map>
#include <string>

#include "main/Config.h"
#include "storage/linux/MountTable.h"

class DevicesInfo {
 public:
  // Keys: "File", "Size", "Sector Size", and when the device describes itself
  // "Model", "Revision", "Serial", "Removable Media", "Bus Type"; then "Drive
  // Letters", the kernel names of its partitions joined by ",".
  static bool properties(const std::string& devicePath, const SourceRoots& roots, Config& properties);

  // The "E:" keys of a udev database file; empty when there is none.
  static std::map<std::string, std::string> udevProperties(const std::string& path);
  // The kernel names of a disk's partitions, in counting order.
  static std::vector<std::string> partitionsOf(const std::string& diskEntry);
};
