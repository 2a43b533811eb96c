#include "storage/linux/SourceGuard.h"

#include <glib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>

#include "main/DebugLog.h"
#include "main/Intl.h"
#include "main/Text.h"

namespace {

// The whole disk a block device belongs to: itself for a disk, the parent
// for a partition (sysfs keeps a partition's directory inside its disk's).
dev_t wholeDisk(dev_t device, const std::string& sysRoot) {
  const std::string link =
      sysRoot + "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  char resolved[PATH_MAX];
  if (!::realpath(link.c_str(), resolved)) return device;
  const std::string dir = resolved;
  if (::access((dir + "/partition").c_str(), F_OK) != 0) return device;
  std::ifstream in(dirName(dir) + "/dev");
  unsigned maj = 0, min = 0;
  char colon = 0;
  if (!(in >> maj >> colon >> min) || colon != ':') return device;
  return makedev(maj, min);
}

// The nearest part of path that exists: itself, or the folder it would be made in.
bool statNearest(std::string path, struct stat& info) {
  for (int depth = 0; depth < 4096; ++depth) {
    if (::stat(path.c_str(), &info) == 0) return true;
    const std::string parent = dirName(path);
    if (parent.empty() || parent == path) return ::stat(".", &info) == 0;
    path = parent;
  }
  return false;
}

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

// The kernel name of path as a device ("sda1"): by its device number through
// sysfs, or as a node in the roots' device folder. Empty for anything else.
std::string deviceName(const std::string& path, const SourceRoots& roots) {
  struct stat info {};
  const bool known = ::stat(path.c_str(), &info) == 0;
  if (known && S_ISBLK(info.st_mode)) {
    const std::string link = dirName(roots.sysBlock) + "/dev/block/" + std::to_string(major(info.st_rdev)) + ":" +
                             std::to_string(minor(info.st_rdev));
    if (exists(link)) return baseName(resolved(link));
  }
  const std::string real = resolved(path);
  if (dirName(real) == resolved(roots.dev) || (known && S_ISBLK(info.st_mode))) return baseName(real);
  return std::string();
}

}  // namespace

std::vector<MountEntry> mountsOf(const std::string& path, const SourceRoots& roots) {
  const std::string name = deviceName(path, roots);
  std::set<std::string> names;
  if (!name.empty()) {
    names.insert(name);
    const std::string entry = joinPath(roots.sysBlock, name);
    for (const std::string& child : entriesOf(entry))
      if (exists(joinPath(entry, child) + "/partition")) names.insert(child);
    // A partition of a disk mounted whole lies inside that file system.
    for (const std::string& disk : entriesOf(roots.sysBlock))
      if (exists(joinPath(joinPath(roots.sysBlock, disk), name) + "/partition")) names.insert(disk);
  }
  const std::string real = resolved(path);
  std::vector<MountEntry> found;
  for (const MountEntry& mount : readMountTable(roots.mounts)) {
    const std::string mountedName = deviceName(mount.device, roots);
    if (resolved(mount.device) == real || (!mountedName.empty() && names.count(mountedName)))
      found.push_back(mount);
  }
  return found;
}

bool writesToSource(const std::string& target, const std::vector<std::string>& sourcePaths, std::string& why,
                    const std::string& sysRoot) {
  struct stat targetInfo {};
  const bool exists = ::stat(target.c_str(), &targetInfo) == 0;
  struct stat near {};
  if (!exists && !statNearest(target, near)) return false;
  const struct stat& place = exists ? targetInfo : near;

  for (const std::string& source : sourcePaths) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) continue;
    if (S_ISREG(info.st_mode)) {
      if (exists && S_ISREG(targetInfo.st_mode) && targetInfo.st_dev == info.st_dev &&
          targetInfo.st_ino == info.st_ino) {
        why = formatText(_("%1 is the Source %2 itself."), target, source);
        return true;
      }
      // Writing to the device that holds the image would overwrite it from below.
      if (exists && S_ISBLK(targetInfo.st_mode) &&
          wholeDisk(targetInfo.st_rdev, sysRoot) == wholeDisk(info.st_dev, sysRoot)) {
        why = formatText(_("%1 holds the Source %2."), target, source);
        return true;
      }
      continue;
    }
    if (!S_ISBLK(info.st_mode)) continue;
    const dev_t sourceDisk = wholeDisk(info.st_rdev, sysRoot);
    if (exists && S_ISBLK(targetInfo.st_mode) && wholeDisk(targetInfo.st_rdev, sysRoot) == sourceDisk) {
      why = formatText(_("%1 is on the same disk as the Source %2."), target, source);
      return true;
    }
    if (wholeDisk(place.st_dev, sysRoot) == sourceDisk) {
      why = formatText(_("%1 lies in a file system on the Source %2."), target, source);
      return true;
    }
  }
  return false;
}
