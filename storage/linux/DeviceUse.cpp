#include "storage/linux/DeviceUse.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "main/Text.h"
#include "storage/linux/DevicesInfo.h"

namespace {

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The kernel name of a device path: "/dev/sda1" -> "sda1". Links such as
// /dev/disk/by-id/... are followed first.
std::string kernelName(const std::string& path, const SourceRoots& roots) {
  std::string resolved = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    resolved = real;
    std::free(real);
  }
  const std::string dev = roots.dev + "/";
  if (startsWith(resolved, dev)) return resolved.substr(dev.size());
  return baseName(resolved);
}

bool isDirectory(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

// The disk whose sysfs folder holds the partition `name`; empty for a whole disk.
std::string parentDisk(const std::string& name, const SourceRoots& roots) {
  GDir* dir = g_dir_open(roots.sysBlock.c_str(), 0, nullptr);
  if (!dir) return std::string();
  std::string parent;
  while (const char* disk = g_dir_read_name(dir)) {
    if (isDirectory(joinPath(joinPath(roots.sysBlock, disk), name))) {
      parent = disk;
      break;
    }
  }
  g_dir_close(dir);
  return parent;
}

// The same block device under two names: the mount table may name a device
// by a link or by another node (/dev/mapper/..., /dev/root).
bool sameDevice(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat first {}, second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && S_ISBLK(first.st_mode) &&
         S_ISBLK(second.st_mode) && first.st_rdev == second.st_rdev;
}

void addHolders(const std::string& sysEntry, const std::string& node, const SourceRoots& roots,
                std::vector<DeviceUse>& uses) {
  GDir* dir = g_dir_open(joinPath(sysEntry, "holders").c_str(), 0, nullptr);
  if (!dir) return;
  std::vector<std::string> names;
  while (const char* holder = g_dir_read_name(dir)) names.emplace_back(holder);
  g_dir_close(dir);
  std::sort(names.begin(), names.end(), naturalLess);
  for (const std::string& holder : names) uses.push_back({node, std::string(), joinPath(roots.dev, holder)});
}

}  // namespace

std::vector<DeviceUse> deviceUses(const std::string& deviceId, const SourceRoots& roots) {
  const std::string name = kernelName(deviceId, roots);
  // The nodes whose use would be overwritten: the device, its partitions when
  // it is a whole disk, and the whole disk when it is a partition (a file
  // system may span the disk without a partition table).
  std::vector<std::pair<std::string, std::string>> nodes;  // node, sysfs folder
  const std::string parent = parentDisk(name, roots);
  if (parent.empty()) {
    const std::string entry = joinPath(roots.sysBlock, name);
    nodes.emplace_back(joinPath(roots.dev, name), entry);
    for (const std::string& partition : DevicesInfo::partitionsOf(entry))
      nodes.emplace_back(joinPath(roots.dev, partition), joinPath(entry, partition));
  } else {
    const std::string disk = joinPath(roots.sysBlock, parent);
    nodes.emplace_back(joinPath(roots.dev, name), joinPath(disk, name));
    nodes.emplace_back(joinPath(roots.dev, parent), std::string());
  }
  std::vector<DeviceUse> uses;
  const std::vector<MountEntry> mounts = readMountTable(roots.mounts);
  for (const auto& [node, entry] : nodes) {
    for (const MountEntry& mount : mounts)
      if (sameDevice(mount.device, node)) uses.push_back({node, mount.mountPoint, std::string()});
    // A partition's own stack is its business, but the disk's holders also
    // hold every partition of it.
    if (!entry.empty()) addHolders(entry, node, roots, uses);
  }
  return uses;
}
