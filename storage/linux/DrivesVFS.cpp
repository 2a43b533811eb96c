/*
 * Produces the drive description lines of the sources listing and appends them to the caller's
 * vector. An empty path reads the mount table once and passes it to the disk, floppy and root
 * listers, in that order. A path under roots.dev lists a disk's partitions, and any other path
 * lists a directory's entries. The disk, floppy and root listers skip the ids named in "Hidden
 * Devices".
 */
#include "storage/linux/DrivesVFS.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "main/DebugLog.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "storage/linux/DevicesInfo.h"
#include "storage/linux/PathDescription.h"
#include "storage/linux/ReaderDevice.h"

namespace {

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Memory disks, compressed swap and unbound loop devices hold nothing to recover;
// floppies are listed on their own.
bool isListedDisk(const std::string& name, const std::string& entry) {
  // fd names are left to listFloppies. A loop device counts only when it has a loop/backing_file
  // entry.
  if (startsWith(name, "ram") || startsWith(name, "zram") || startsWith(name, "fd")) return false;
  if (startsWith(name, "loop")) return g_file_test((entry + "/loop/backing_file").c_str(), G_FILE_TEST_EXISTS);
  return true;
}

std::vector<std::string> sortedEntries(const std::string& path) {
  std::vector<std::string> names;
  if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
    g_dir_close(dir);
  }
  std::sort(names.begin(), names.end(), naturalLess);
  return names;
}

}  // namespace

std::string cleanDeviceText(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    auto byte = static_cast<unsigned char>(c);
    // Example: "WD\x01|X " becomes "WD..X".
    if (byte < 0x20 || byte > 0x7e || c == '|') c = '.';
  }
  return trim(out, " \t");
}

DrivesVFS::DrivesVFS(const Config& config, SourceRoots roots) : roots_(std::move(roots)) {
  // Pieces left empty after trimming, as in "a,,b", are dropped.
  for (const std::string& piece : splitList(config.getString("Hidden Devices"), ",")) {
    std::string id = trim(piece, " \t");
    if (!id.empty()) hidden_.push_back(id);
  }
  // An empty home root falls back to the user's home directory.
  if (roots_.home.empty()) roots_.home = g_get_home_dir();
}

bool DrivesVFS::isHidden(const std::string& id) const {
  // This is an exact string match, so a link to a hidden device is not itself hidden.
  return std::find(hidden_.begin(), hidden_.end(), id) != hidden_.end();
}

bool DrivesVFS::list(const std::string& path, std::vector<std::string>& descriptions) {
  if (path.empty()) {
    const std::vector<MountEntry> mounts = readMountTable(roots_.mounts);
    listDisks(descriptions, mounts);
    listFloppies(descriptions);
    listRoots(descriptions, mounts);
    return true;
  }
  // "/dev/sda" lists partitions. A path equal to roots_.dev, without the trailing slash, goes to
  // listDirectory.
  if (startsWith(path, roots_.dev + "/")) return listPartitions(path, descriptions);
  return listDirectory(path, descriptions);
}

std::string DrivesVFS::diskLine(const std::string& id, const Config& properties,
                                const std::vector<MountEntry>& mounts) {
  std::string line = "type=drive|id=" + id + "|size=" + properties.getString("Size");
  std::string model = cleanDeviceText(properties.getString("Model"));
  if (!model.empty()) line += "|model=" + model;
  std::string serial = cleanDeviceText(properties.getString("Serial"));
  std::string revision = cleanDeviceText(properties.getString("Revision"));
  // Serial and revision join with "-": ABC and 1.0 give "ABC-1.0". A revision on its own stands as
  // the serial.
  if (!serial.empty() && !revision.empty()) serial += "-" + revision;
  else if (serial.empty()) serial = revision;
  if (!serial.empty()) line += "|serial=" + serial;
  std::string letters = properties.getString("Drive Letters");
  if (letters.empty()) return line;
  line += "|drive letters=" + letters;
  // A file system mounted twice (or over itself) appears more than once in the table.
  std::vector<std::string> points;
  for (const std::string& partition : splitList(letters, ",")) {
    for (const MountEntry& mount : mounts) {
      // Mounts match by exact device path, so a table that names a partition by a link or another
      // node adds no mount point here. Mount points containing "|" and repeats are left out.
      if (mount.device != joinPath(roots_.dev, partition) || mount.mountPoint.find('|') != std::string::npos ||
          std::find(points.begin(), points.end(), mount.mountPoint) != points.end())
        continue;
      points.push_back(mount.mountPoint);
    }
  }
  // Partitions that are not mounted have nothing to name.
  if (points.empty()) return line;
  // Example: sda1 mounted at /boot and sda2 at / give "comment=Logical Drives: /boot, /". The
  // order is partition order first, then table order.
  line += std::string("|comment=") + _("Logical Drives") + ": ";
  for (size_t i = 0; i < points.size(); ++i) line += (i ? ", " : "") + points[i];
  return line;
}

void DrivesVFS::listDisks(std::vector<std::string>& out, const std::vector<MountEntry>& mounts) {
  for (const std::string& name : sortedEntries(roots_.sysBlock)) {
    const std::string entry = joinPath(roots_.sysBlock, name);
    if (!isListedDisk(name, entry)) continue;
    const std::string id = joinPath(roots_.dev, name);
    if (isHidden(id)) {
      DebugLog() << "DrivesVFS(159): " << id << "\n";
      continue;
    }
    Config properties;
    if (!DevicesInfo::properties(id, roots_, properties)) {
      DebugLog() << "DrivesVFS(166): " << id << "\n";
      continue;
    }
    // A disk that reports zero size is left out.
    if (properties.getInt64("Size", 0) == 0) continue;
    out.push_back(diskLine(id, properties, mounts));
  }
}

void DrivesVFS::listFloppies(std::vector<std::string>& out) {
  // Only fd0 and fd1 are probed. The size comes from opening the device, so one that exists but
  // cannot be opened is left out.
  for (const char* name : {"fd0", "fd1"}) {
    const std::string id = joinPath(roots_.dev, name);
    if (isHidden(id)) {
      DebugLog() << "DrivesVFS(216): " << id << "\n";
      continue;
    }
    if (!g_file_test(id.c_str(), G_FILE_TEST_EXISTS)) continue;
    dt::ReaderDevice device(roots_.sysClassBlock);
    if (!device.open(id, true)) {
      DebugLog() << "DrivesVFS(220): " << id << "\n";
      continue;
    }
    out.push_back("type=floppy|id=" + id + "|size=" + std::to_string(device.size()) + "|drive letters=" + name);
  }
}

void DrivesVFS::listRoots(std::vector<std::string>& out, const std::vector<MountEntry>& mounts) {
  std::vector<std::string> roots{"/"};
  for (const MountEntry& mount : mounts)
    if (isRealFileSystem(mount.fsType)) roots.push_back(mount.mountPoint);
  std::vector<std::string> seen;
  for (const std::string& root : roots) {
    // "/" is always tried first, then real mount points in table order. A repeat is skipped before
    // the hidden and access checks, and seen keeps even the roots that fail those checks.
    if (std::find(seen.begin(), seen.end(), root) != seen.end() || root.find('|') != std::string::npos) continue;
    seen.push_back(root);
    if (isHidden(root)) {
      DebugLog() << "DrivesVFS(235): " << root << "\n";
      continue;
    }
    // Listing a root needs both read and search rights on it.
    if (::access(root.c_str(), R_OK | X_OK) != 0) {
      DebugLog() << "DrivesVFS(239): " << root << " " << std::strerror(errno) << "\n";
      continue;
    }
    out.push_back("type=directory|id=" + root + "|name=" + _("Logical Drive") + " " + root);
  }
  const std::string& home = roots_.home;
  // Home comes last. It is skipped when it is already among the roots tried, even one left out as
  // hidden or unreadable. Its name is the path itself.
  if (std::find(seen.begin(), seen.end(), home) == seen.end() && home.find('|') == std::string::npos &&
      !isHidden(home) && ::access(home.c_str(), R_OK | X_OK) == 0)
    out.push_back("type=directory|id=" + home + "|name=" + home);
}

bool DrivesVFS::listPartitions(const std::string& path, std::vector<std::string>& out) {
  const std::string name = path.substr(roots_.dev.size() + 1);
  const std::string entry = joinPath(roots_.sysBlock, name);
  // Partitions and other device nodes have no children.
  if (name.find('/') != std::string::npos || !g_file_test(entry.c_str(), G_FILE_TEST_IS_DIR)) return true;
  Config properties;
  if (!DevicesInfo::properties(path, roots_, properties)) {
    DebugLog() << "DrivesVFS(254): " << path << "\n";
    return false;
  }
  const std::string letters = properties.getString("Drive Letters");
  if (letters.empty()) return true;
  for (const std::string& partition : splitList(letters, ",")) {
    const std::string id = joinPath(roots_.dev, partition);
    std::string text;
    char* end = nullptr;
    uint64_t sectors = 0;
    // end stays null when the size file cannot be read, so that partition is skipped, like one
    // whose size has no digits. 2048 sectors give 2048 times kSysfsUnit bytes.
    if (readFirstLine(joinPath(entry, partition) + "/size", text)) sectors = std::strtoull(text.c_str(), &end, 10);
    if (end == nullptr || end == text.c_str()) {
      DebugLog() << "DrivesVFS(268): " << id << "\n";
      continue;
    }
    out.push_back("type=partition|id=" + id + "|size=" + std::to_string(sectors * kSysfsUnit) +
                  "|drive letters=" + partition);
  }
  return true;
}

bool listSources(const std::string& parentId, const SourceRoots& roots, const Config& config,
                 std::vector<std::string>& descriptions) {
  // A fresh DrivesVFS is built on each call, so the hidden list is read from config every time.
  DrivesVFS drives(config, roots);
  return drives.list(parentId, descriptions);
}
