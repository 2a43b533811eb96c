#pragma once
// Where the enumeration looks (parameters so tests can run over a fake tree) and
// the mount table it reads.
#include <string>
#include <vector>

struct SourceRoots {
  std::string sysBlock = "/sys/block";
  std::string sysClassBlock = "/sys/class/block";
  std::string mounts = "/proc/self/mounts";
  std::string udevData = "/run/udev/data";
  std::string dev = "/dev";
  std::string home;  // empty: the user's home directory
};

struct MountEntry {
  std::string device;
  std::string mountPoint;
  std::string fsType;
};

// The entries of a mounts file with the kernel's octal escapes ("\040") decoded;
// empty when it cannot be read.
std::vector<MountEntry> readMountTable(const std::string& path);
// False for the kernel's pseudo file systems (proc, sysfs, tmpfs, cgroup, overlay, ...).
bool isRealFileSystem(const std::string& fsType);
// Orders kernel names as people count: sda2 before sda10.
bool naturalLess(const std::string& a, const std::string& b);
