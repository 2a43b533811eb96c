#include "gtk/DestinationChooser.h"

#include <sys/stat.h>

#include "gtk/MessageDialog.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "session/Analyzer.h"
#include "storage/Description.h"

namespace gtk {

namespace {

// The device of the file system that holds path, or of its nearest existing
// folder: the Destination folder itself is usually not made yet.
bool deviceOfPath(std::string path, dev_t& device) {
  struct stat info {};
  while (!path.empty()) {
    if (::stat(path.c_str(), &info) == 0) {
      device = info.st_dev;
      return true;
    }
    std::string parent = dirName(path);
    if (parent == path || parent == ".") break;
    path = parent;
  }
  return false;
}

bool isDeviceNode(const std::string& node, dev_t device) {
  struct stat info {};
  return ::stat(node.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && info.st_rdev == device;
}

}  // namespace

std::string dataDamageQuestion() {
  return _("<span color=\"red\">Warning:</span> this operation can cause data damage!\n\nAre you sure you want to "
           "write data to the source media?");
}

bool pathIsOnSource(const std::string& path, const std::string& sourceDescription, const std::string& devRoot) {
  const std::string type = descriptionValue(sourceDescription, "type");
  if (type != "drive" && type != "partition" && type != "floppy") return false;
  dev_t device = 0;
  if (!deviceOfPath(path, device)) return false;
  if (isDeviceNode(descriptionValue(sourceDescription, "id"), device)) return true;
  for (const std::string& piece : splitList(descriptionValue(sourceDescription, "drive letters"), ",")) {
    const std::string name = trim(piece, " \t");
    if (!name.empty() && isDeviceNode(joinPath(devRoot, name), device)) return true;
  }
  return false;
}

bool DestinationChooser::validate(GtkWindow* dialog, const std::string& path) {
  if (!analyzer_.hasDriver()) return true;
  if (!pathIsOnSource(path, analyzer_.driver().properties().get("OPTIONS"))) return true;
  return (showMessage(kMessageQuestion, dataDamageQuestion(), dialog, true) & 1) == 0;
}

}  // namespace gtk
