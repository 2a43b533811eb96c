#include "storage/linux/DeviceUse.h"

#include <glib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "main/Text.h"

namespace {

std::string resolved(const std::string& path) {
  std::string out = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    out = real;
    std::free(real);
  }
  return out;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
    g_dir_close(dir);
  }
  return names;
}

// The kernel name of a device number ("8:1" -> "sda1"); empty when sysfs has none.
std::string nameOfDevice(dev_t device, const SourceRoots& roots) {
  const std::string link = dirName(roots.sysBlock) + "/dev/block/" + std::to_string(major(device)) + ":" +
                           std::to_string(minor(device));
  if (!exists(link)) return std::string();
  return baseName(resolved(link));
}

// The kernel name of path as a device: a block device, or a node in the
// roots' device folder. Empty for anything else.
std::string deviceName(const std::string& path, const struct stat* info, const SourceRoots& roots) {
  if (info && S_ISBLK(info->st_mode)) {
    std::string name = nameOfDevice(info->st_rdev, roots);
    if (!name.empty()) return name;
  }
  const std::string real = resolved(path);
  if (dirName(real) == resolved(roots.dev) || (info && S_ISBLK(info->st_mode))) return baseName(real);
  return std::string();
}

// The disk a partition belongs to ("sda1" -> "sda"); empty for a whole disk.
std::string diskOf(const std::string& name, const SourceRoots& roots) {
  // Both the real /sys/block/<disk> and a test's fake one hold <partition>/partition.
  for (const std::string& disk : entriesOf(roots.sysBlock))
    if (exists(joinPath(joinPath(roots.sysBlock, disk), name) + "/partition")) return disk;
  return std::string();
}

bool related(const std::string& a, const std::string& b, const SourceRoots& roots) {
  if (a.empty() || b.empty()) return false;
  return a == b || diskOf(a, roots) == b || diskOf(b, roots) == a;
}

// The name of the device whose file system holds the regular file, if sysfs knows it.
std::string holderName(const struct stat& info, const SourceRoots& roots) {
  return S_ISREG(info.st_mode) ? nameOfDevice(info.st_dev, roots) : std::string();
}

}  // namespace

bool storageOverlaps(const std::string& a, const std::string& b, const SourceRoots& roots) {
  struct stat infoA {};
  struct stat infoB {};
  if (::stat(a.c_str(), &infoA) != 0 || ::stat(b.c_str(), &infoB) != 0) return false;
  if (infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino) return true;
  const std::string deviceA = deviceName(a, &infoA, roots);
  const std::string deviceB = deviceName(b, &infoB, roots);
  return related(deviceA, deviceB, roots) || related(deviceA, holderName(infoB, roots), roots) ||
         related(holderName(infoA, roots), deviceB, roots);
}

std::vector<MountEntry> mountsOf(const std::string& path, const SourceRoots& roots) {
  struct stat info {};
  const bool known = ::stat(path.c_str(), &info) == 0;
  const std::string name = deviceName(path, known ? &info : nullptr, roots);
  std::set<std::string> names;
  if (!name.empty()) {
    names.insert(name);
    const std::string entry = joinPath(roots.sysBlock, name);
    for (const std::string& child : entriesOf(entry))
      if (exists(joinPath(entry, child) + "/partition")) names.insert(child);
  }
  const std::string real = resolved(path);
  std::vector<MountEntry> found;
  for (const MountEntry& mount : readMountTable(roots.mounts)) {
    struct stat mounted {};
    const bool present = ::stat(mount.device.c_str(), &mounted) == 0;
    const std::string mountedName = deviceName(mount.device, present ? &mounted : nullptr, roots);
    if (resolved(mount.device) == real || (!mountedName.empty() && names.count(mountedName)))
      found.push_back(mount);
  }
  return found;
}
