#include "storage/SourceOverlap.h"

#include <sys/stat.h>

#include <algorithm>

#include "main/Text.h"
#include "storage/Description.h"
#include "storage/VirtualDriver.h"
#include "storage/linux/PathDescription.h"

namespace {

bool isDeviceType(const std::string& type) { return type == "drive" || type == "partition" || type == "floppy"; }
bool isVirtualType(const std::string& type) {
  return type == "range" || type == "jbod" || type == "raid0" || type == "raid5";
}

const std::string* findDriver(const std::vector<std::string>& drivers, const std::string& id) {
  for (const std::string& line : drivers)
    if (descriptionValue(line, "id") == id) return &line;
  return nullptr;
}

// The files and device nodes an item reads or writes: its own id, and for a
// disk the partitions it names; a virtual driver stands for its components'.
void collectNodes(const std::string& description, const std::vector<std::string>& drivers, const std::string& devRoot,
                  unsigned depth, std::vector<std::string>& nodes) {
  const std::string type = descriptionValue(description, "type");
  const std::string id = descriptionValue(description, "id");
  if (!isVirtualType(type)) {
    if (!id.empty()) nodes.push_back(id);
    if (isDeviceType(type))
      for (const std::string& piece : splitList(descriptionValue(description, "drive letters"), ",")) {
        const std::string name = trim(piece, " \t");
        if (!name.empty()) nodes.push_back(joinPath(devRoot, name));
      }
    return;
  }
  // A driver that names itself is refused when it is built; here it ends the walk.
  if (depth + 1 >= kMaxDriverDepth) return;
  for (const std::string& piece : splitList(descriptionValue(description, "components"), ",")) {
    const std::string component = trim(piece, " \t");
    if (component.empty()) continue;
    const std::string* line = findDriver(drivers, component);
    collectNodes(line ? *line : describePath(component), drivers, devRoot, depth + 1, nodes);
  }
}

// The same file or device under two paths (links, "..", a bind mount).
bool sameObject(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat first {}, second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  if (S_ISBLK(first.st_mode) && S_ISBLK(second.st_mode)) return first.st_rdev == second.st_rdev;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The device of the file system that holds path, or of its nearest existing
// folder: a file about to be written is usually not there yet.
bool deviceOfPath(std::string path, dev_t& device) {
  struct stat info {};
  while (!path.empty()) {
    if (::stat(path.c_str(), &info) == 0) {
      device = info.st_dev;
      return true;
    }
    const std::string parent = dirName(path);
    if (parent == path || parent == ".") break;
    path = parent;
  }
  return false;
}

bool isDeviceNode(const std::string& node, dev_t device) {
  struct stat info {};
  return ::stat(node.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && info.st_rdev == device;
}

bool inTreePath(const std::string& id, const std::string& treePath) {
  if (id.empty()) return false;
  const std::vector<std::string> ids = splitList(treePath, "|");
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

bool pathIsOnDevice(const std::string& path, const std::string& deviceDescription, const std::string& devRoot) {
  if (!isDeviceType(descriptionValue(deviceDescription, "type"))) return false;
  dev_t device = 0;
  if (!deviceOfPath(path, device)) return false;
  std::vector<std::string> nodes;
  collectNodes(deviceDescription, {}, devRoot, 0, nodes);
  return std::any_of(nodes.begin(), nodes.end(), [&](const std::string& node) { return isDeviceNode(node, device); });
}

bool writeReachesSource(const DriveItem& target, const DriveItem& source,
                        const std::vector<std::string>& virtualDrivers, const std::string& devRoot) {
  const std::string targetId = descriptionValue(target.description, "id");
  const std::string sourceId = descriptionValue(source.description, "id");
  // A disk holds its partitions and a folder its files: either one above the other.
  if (inTreePath(targetId, source.treePath) || inTreePath(sourceId, target.treePath)) return true;

  std::vector<std::string> written, read;
  collectNodes(target.description, virtualDrivers, devRoot, 0, written);
  collectNodes(source.description, virtualDrivers, devRoot, 0, read);
  for (const std::string& a : written)
    for (const std::string& b : read)
      if (sameObject(a, b)) return true;

  // A file written on a file system of a device the Source reads changes the Source.
  if (descriptionValue(target.description, "type") == "file") {
    dev_t device = 0;
    if (deviceOfPath(targetId, device))
      for (const std::string& node : read)
        if (isDeviceNode(node, device)) return true;
  }
  return false;
}
