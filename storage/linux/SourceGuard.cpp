#include "storage/linux/SourceGuard.h"

#include <glib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "main/Intl.h"
#include "main/Text.h"

namespace {

// Loop devices backed by files on loop devices: a few levels are plenty.
constexpr int kMaxLoopDepth = 4;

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

// The disk a device belongs to: the disk itself, or the one holding a partition.
std::string wholeDisk(const std::string& name, const SourceRoots& roots) {
  // Both the real /sys/block/<disk> and a test's fake one hold <partition>/partition.
  for (const std::string& disk : entriesOf(roots.sysBlock))
    if (exists(joinPath(joinPath(roots.sysBlock, disk), name) + "/partition")) return disk;
  return name;
}

// Partitions of one disk can overlap (an extended partition holds the logical
// ones), so any two devices of the same disk count as one.
bool sameDisk(const std::string& a, const std::string& b, const SourceRoots& roots) {
  return !a.empty() && !b.empty() && wholeDisk(a, roots) == wholeDisk(b, roots);
}

// The file behind a loop device (or a partition of one); empty for other devices.
std::string backingFile(const std::string& name, const SourceRoots& roots) {
  if (name.empty()) return std::string();
  std::ifstream in(joinPath(joinPath(roots.sysBlock, wholeDisk(name, roots)), "loop/backing_file"));
  std::string path;
  std::getline(in, path);
  return path;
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

struct Place {
  bool exists = false;
  struct stat info {};
  std::string device;  // the kernel name when the path is a device
  std::string holder;  // else the device whose file system holds it (or would)
};

bool placeOf(const std::string& path, const SourceRoots& roots, Place& place) {
  place.exists = ::stat(path.c_str(), &place.info) == 0;
  if (!place.exists && !statNearest(path, place.info)) return false;
  if (place.exists) place.device = deviceName(path, &place.info, roots);
  if (place.device.empty() && !S_ISBLK(place.info.st_mode) && !S_ISCHR(place.info.st_mode))
    place.holder = nameOfDevice(place.info.st_dev, roots);
  return true;
}

bool guard(const std::string& target, const std::vector<std::string>& sources, std::string& why,
           const SourceRoots& roots, int depth) {
  Place place;
  if (!placeOf(target, roots, place)) return false;
  for (const std::string& source : sources) {
    Place from;
    if (!placeOf(source, roots, from) || !from.exists) continue;
    // A device is the same device under any node that names its number.
    const bool sameDevice = place.exists && S_ISBLK(place.info.st_mode) && S_ISBLK(from.info.st_mode) &&
                            place.info.st_rdev == from.info.st_rdev;
    if (sameDevice ||
        (place.exists && place.info.st_dev == from.info.st_dev && place.info.st_ino == from.info.st_ino)) {
      why = formatText(_("%1 is the Source %2 itself."), target, source);
      return true;
    }
    if (!from.device.empty()) {
      if (sameDisk(place.device, from.device, roots)) {
        why = formatText(_("%1 is on the same disk as the Source %2."), target, source);
        return true;
      }
      if (sameDisk(place.holder, from.device, roots)) {
        why = formatText(_("%1 lies in a file system on the Source %2."), target, source);
        return true;
      }
      // Writing the file behind a loop Source changes the Source.
      const std::string behind = backingFile(from.device, roots);
      if (!behind.empty() && depth < kMaxLoopDepth && guard(target, {behind}, why, roots, depth + 1)) {
        why = formatText(_("%1 is kept in %2."), source, behind) + " " + why;
        return true;
      }
    } else if (sameDisk(place.device, from.holder, roots)) {
      // Writing the device that holds an image would overwrite it from below.
      why = formatText(_("%1 holds the Source %2."), target, source);
      return true;
    }
  }
  // A loop device, or a file in a loop-mounted image, is written through to its backing file.
  const std::string behind = backingFile(place.device.empty() ? place.holder : place.device, roots);
  if (!behind.empty() && depth < kMaxLoopDepth && guard(behind, sources, why, roots, depth + 1)) {
    why = formatText(_("%1 is kept in %2."), target, behind) + " " + why;
    return true;
  }
  return false;
}

}  // namespace

bool writesToSource(const std::string& target, const std::vector<std::string>& sourcePaths, std::string& why,
                    const SourceRoots& roots) {
  return guard(target, sourcePaths, why, roots, 0);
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
    // A partition of a disk mounted whole lies inside that file system.
    for (const std::string& disk : entriesOf(roots.sysBlock))
      if (exists(joinPath(joinPath(roots.sysBlock, disk), name) + "/partition")) names.insert(disk);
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

std::string writeRefusal(const std::string& target, const std::vector<std::string>& sourcePaths,
                         const SourceRoots& roots) {
  std::string why;
  if (writesToSource(target, sourcePaths, why, roots)) return why + " " + _("Nothing was written.");
  for (const MountEntry& mount : mountsOf(target, roots))
    return formatText(_("%1 is in use: %2 is mounted at %3. Nothing was written."), target, mount.device,
                      mount.mountPoint);
  return std::string();
}
