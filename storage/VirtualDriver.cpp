#include "storage/VirtualDriver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "main/DebugLog.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "storage/Description.h"
#include "storage/RaidLayout.h"
#include "storage/ReaderFile.h"
#include "storage/VirtualReaders.h"
#include "storage/ReaderRange.h"
#include "storage/Sector.h"
#include "storage/linux/PathDescription.h"
#include "storage/linux/ReaderDevice.h"

namespace {

// The component a RAID5 line names in place of a member that is gone.
// Blocks are a power of two of whole sectors. A block of one byte turned a
// read of 134 MB into a minute of member reads; one past 1 GiB is no stripe
// any set uses.
constexpr uint64_t kMaxBlockSize = uint64_t{1} << 30;

bool isDeviceType(const std::string& type) { return type == "drive" || type == "partition" || type == "floppy"; }
bool isStriped(const std::string& type) { return type == "raid0" || type == "raid5"; }

void showError(FrTreeInterface* window, const std::string& id, const std::string& reason) {
  std::string text = formatText(_("Cannot initialize %1"), id);
  if (!reason.empty()) text += "\n(" + reason + ")";
  if (window) window->message(false, text, false, nullptr);
}

// What stands at a path that could not be opened as a disk or image, in the
// system's words where it has them (missing, permission, busy).
std::string openProblem(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return _("it is a folder");
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) return _("it is not a disk, a partition or an image file");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return std::string();
}

std::string invalidFile(const std::string& id) {
  const std::string text = formatText(_("invalid file: %1"), id);
  const std::string problem = openProblem(id);
  return problem.empty() ? text : text + ": " + problem;
}

const std::string* findDriver(const std::vector<std::string>& drivers, const std::string& id) {
  for (const std::string& line : drivers)
    if (descriptionValue(line, "id") == id) return &line;
  return nullptr;
}

// What identifies a file or a device whatever path names it: a device by its
// number, anything else by its inode.
using FileIdentity = std::pair<uint64_t, uint64_t>;

// The members of a set in line order; a null reader stands for the missing one.
struct Members {
  dt::ReaderList readers;
  std::vector<std::string> ids;
};

class Builder {
 public:
  Builder(const std::vector<std::string>& drivers, FrTreeInterface* window) : drivers_(drivers), window_(window) {}

  dt::ReaderPtr build(const std::string& description, unsigned depth) {
    const std::string id = descriptionValue(description, "id");
    const std::string type = descriptionValue(description, "type");
    if (depth + 1 > kMaxDriverDepth) return fail(id, _("invalid depth"));
    if (isDeviceType(type)) {
      auto device = std::make_shared<dt::ReaderDevice>();
      if (!device->open(id, true)) return fail(id, invalidFile(id));
      return device;
    }
    if (type == "file") {
      auto file = std::make_shared<dt::ReaderFile>();
      if (!file->open(id)) return fail(id, invalidFile(id));
      return file;
    }
    if (type == "range" || type == "jbod" || isStriped(type)) return buildVirtual(description, id, type, depth);
    return fail(id, _("invalid type"));
  }

 private:
  dt::ReaderPtr fail(const std::string& id, const std::string& reason) {
    showError(window_, id, reason);
    return nullptr;
  }
  bool refuse(const std::string& id, const std::string& reason) {
    showError(window_, id, reason);
    return false;
  }

  // A component that names no virtual driver is a path: a folder is no disk,
  // and the same file or device under two names would be read as two members.
  bool checkPath(const std::string& parentId, const std::string& path, std::set<FileIdentity>& seen) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return true;  // opening it says why it cannot be read
    if (S_ISDIR(info.st_mode))
      return refuse(parentId, formatText(_("components: %1 is a folder, not a disk or an image file"), path));
    FileIdentity identity = S_ISBLK(info.st_mode) ? FileIdentity{0, info.st_rdev} : FileIdentity{info.st_dev, info.st_ino};
    if (!seen.insert(identity).second)
      return refuse(parentId, formatText(_("components: %1 is the same file as another member"), path));
    return true;
  }

  // False when one component failed; its own error has been shown already.
  bool buildComponents(const std::string& description, const std::string& parentId, const std::string& type,
                       unsigned depth, Members& members) {
    std::set<std::string> named;
    std::set<FileIdentity> files;
    bool missing = false;
    for (const std::string& piece : splitList(descriptionValue(description, "components"), ",")) {
      std::string id = trim(piece, " \t");
      if (id.empty()) return refuse(id, _("empty component"));
      if (id == kMissingMember) {
        if (type != "raid5")
          return refuse(parentId, _("components: only a raid5 set can be read with a member missing"));
        if (missing) return refuse(parentId, _("components: a raid5 set can be read with only one member missing"));
        missing = true;
        members.readers.push_back(nullptr);
        members.ids.push_back(id);
        continue;
      }
      if (!named.insert(id).second) return refuse(parentId, formatText(_("components: %1 is named twice"), id));
      const std::string* line = findDriver(drivers_, id);
      if (!line && !checkPath(parentId, id, files)) return false;
      dt::ReaderPtr component = build(line ? *line : describePath(id), depth + 1);
      if (!component) return false;
      members.readers.push_back(std::move(component));
      members.ids.push_back(id);
    }
    return true;
  }

  // Reads a number field; false (error shown) when it holds something else.
  bool numberField(const std::string& description, const std::string& id, const char* key, uint64_t& value,
                   bool& present) {
    NumberField field = descriptionNumberField(description, key, value);
    present = field == NumberField::Valid;
    if (field != NumberField::Invalid) return true;
    return refuse(id, formatText(_("%1: \"%2\" is not a number of bytes"), key, descriptionValue(description, key)));
  }

  // memberOffset and memberSize: where the set's data lies on each member
  // (a metadata area before it, unused room after it).
  bool applyMemberWindow(const std::string& description, const std::string& id, Members& members) {
    uint64_t offset = 0;
    uint64_t length = 0;
    bool hasOffset = false;
    bool hasLength = false;
    if (!numberField(description, id, "memberOffset", offset, hasOffset) ||
        !numberField(description, id, "memberSize", length, hasLength))
      return false;
    if (offset == 0 && length == 0) return true;
    for (size_t i = 0; i < members.readers.size(); ++i) {
      dt::ReaderPtr& member = members.readers[i];
      if (!member) continue;
      if (offset > member->size())
        return refuse(id, formatText(_("memberOffset: %1 lies past the end of %2 (%3 bytes)"), std::to_string(offset),
                                     members.ids[i], std::to_string(member->size())));
      const uint64_t room = member->size() - offset;
      if (length > room)
        return refuse(id, formatText(_("memberSize: %1 holds only %2 bytes after memberOffset"), members.ids[i],
                                     std::to_string(room)));
      auto window = std::make_shared<dt::ReaderRange>();
      if (!window->setRange(member, offset, length != 0 ? length : room))
        return refuse(id, _("invalid offset/size"));
      member = std::move(window);
    }
    return true;
  }

  bool readBlockSize(const std::string& description, const std::string& id, uint64_t& blockSize) {
    bool present = false;
    if (!numberField(description, id, "blockSize", blockSize, present)) return false;
    if (!present) return refuse(id, _("blockSize: missing"));
    const bool powerOfTwo = (blockSize & (blockSize - 1)) == 0;
    if (blockSize < kSectorSize || !powerOfTwo || blockSize > kMaxBlockSize)
      return refuse(id, formatText(_("blockSize: %1 is not a power of two from %2 to %3"), std::to_string(blockSize),
                                   std::to_string(kSectorSize), std::to_string(kMaxBlockSize)));
    return true;
  }

  // Striped members hold the same number of whole blocks; a set of members of
  // different sizes is no set the line can describe without memberSize.
  bool checkMemberSizes(const std::string& id, const Members& members, uint64_t blockSize) {
    const dt::Reader* first = nullptr;
    size_t firstIndex = 0;
    for (size_t i = 0; i < members.readers.size(); ++i) {
      const dt::Reader* member = members.readers[i].get();
      if (!member) continue;
      if (member->size() < blockSize)
        return refuse(id, formatText(_("blockSize: %1 is larger than %2 (%3 bytes)"), std::to_string(blockSize),
                                     members.ids[i], std::to_string(member->size())));
      if (!first) {
        first = member;
        firstIndex = i;
      } else if (member->size() / blockSize != first->size() / blockSize) {
        return refuse(id, formatText(_("components: the members differ in size (%1: %2 bytes, %3: %4 bytes); "
                                       "memberSize chooses how much of each belongs to the set"),
                                     members.ids[firstIndex], std::to_string(first->size()), members.ids[i],
                                     std::to_string(member->size())));
      }
    }
    return true;
  }

  dt::ReaderPtr buildVirtual(const std::string& description, const std::string& id, const std::string& type,
                             unsigned depth) {
    Members members;
    if (!buildComponents(description, id, type, depth, members)) return nullptr;
    const size_t count = members.readers.size();
    if (type == "range") {
      if (count != 1) return fail(id, _("wrong number of components"));
      auto range = std::make_shared<dt::ReaderRange>();
      if (!range->setRange(members.readers.front(), descriptionNumber(description, "rangeOffset"),
                           descriptionNumber(description, "rangeSize")))
        return fail(id, _("invalid offset/size"));
      return range;
    }
    const std::string layoutName = descriptionValue(description, "layout");
    RaidLayout layout = RaidLayout::LeftAsymmetric;
    if (!layoutName.empty()) {
      if (type != "raid5") return fail(id, _("layout: only a raid5 set has a layout"));
      if (!parseRaidLayout(layoutName, layout))
        return fail(id, formatText(_("layout: \"%1\" is none of %2"), layoutName, raidLayoutNames()));
    }
    if (!applyMemberWindow(description, id, members)) return nullptr;
    if (type == "jbod") {
      auto jbod = std::make_shared<dt::ReaderJBOD>();
      if (!jbod->setComponents(std::move(members.readers))) return fail(id, _("invalid offset/size"));
      return jbod;
    }
    const size_t needed = type == "raid0" ? 1 : 2;
    if (count < needed) {
      DebugLog() << (type == "raid0" ? "ReaderRAID0(19)\n" : "ReaderRAID5(19)\n");
      return fail(id, _("wrong number of components"));
    }
    uint64_t blockSize = 0;
    if (!readBlockSize(description, id, blockSize) || !checkMemberSizes(id, members, blockSize)) return nullptr;
    if (type == "raid0") {
      auto raid = std::make_shared<dt::ReaderRAID0>();
      if (!raid->setComponents(std::move(members.readers), blockSize)) return fail(id, _("invalid offset/size"));
      return raid;
    }
    auto raid = std::make_shared<dt::ReaderRAID5>();
    if (!raid->setComponents(std::move(members.readers), blockSize, layout)) return fail(id, _("invalid offset/size"));
    return raid;
  }

  const std::vector<std::string>& drivers_;
  FrTreeInterface* window_;
};

}  // namespace

dt::ReaderPtr buildReader(const std::vector<std::string>& virtualDrivers, const std::string& description,
                          FrTreeInterface* window, unsigned depth) {
  return Builder(virtualDrivers, window).build(description, depth);
}

dt::WriterPtr buildWriter(const std::string& description, FrTreeInterface* window) {
  const std::string id = descriptionValue(description, "id");
  const std::string type = descriptionValue(description, "type");
  if (isDeviceType(type)) {
    auto device = std::make_shared<dt::ReaderDevice>();
    if (device->open(id, false)) return device;
  } else if (type == "file") {
    auto file = std::make_shared<dt::WriterFile>();
    if (file->open(id)) return file;
  } else {
    showError(window, id, _("invalid type"));
    return nullptr;
  }
  showError(window, id, invalidFile(id));
  return nullptr;
}

std::string sourceDescription(const std::string& source, const std::vector<std::string>& virtualDrivers) {
  if (const std::string* line = findDriver(virtualDrivers, source)) return *line;
  return describePath(source);
}

namespace {

// Follows a line as Builder reads it: the first line of an id, the components
// in line order, a component without a line opened as a path.
// lines, when given, gathers every description line followed on the way.
void collectPaths(const std::vector<std::string>& drivers, const std::string& description,
                  std::set<std::string>& followed, std::vector<std::string>& paths,
                  std::vector<std::string>* lines = nullptr) {
  const std::string id = descriptionValue(description, "id");
  const std::string type = descriptionValue(description, "type");
  if (lines) lines->push_back(description);
  if (type != "range" && type != "jbod" && !isStriped(type)) {
    // A file, a device, or a line no reader opens: its id is all it could read.
    if (!id.empty()) paths.push_back(id);
    return;
  }
  // A line may name itself among its components; each is followed once.
  if (!followed.insert(id).second) return;
  for (const std::string& piece : splitList(descriptionValue(description, "components"), ",")) {
    const std::string component = trim(piece, " \t");
    if (component.empty() || component == kMissingMember) continue;
    const std::string* line = findDriver(drivers, component);
    collectPaths(drivers, line ? *line : describePath(component), followed, paths, lines);
  }
}

}  // namespace

std::vector<std::string> descriptionPaths(const std::string& description, const std::vector<std::string>& drivers) {
  std::vector<std::string> paths;
  std::set<std::string> followed;
  collectPaths(drivers, description, followed, paths);
  return paths;
}

std::vector<std::string> descriptionLines(const std::string& description, const std::vector<std::string>& drivers) {
  std::vector<std::string> paths;
  std::vector<std::string> lines;
  std::set<std::string> followed;
  collectPaths(drivers, description, followed, paths, &lines);
  return lines;
}

std::vector<std::string> sourcePaths(const std::string& source, const std::vector<std::string>& drivers) {
  const std::string description = sourceDescription(source, drivers);
  // A name no line can hold is opened by nothing; the guard still compares the name itself.
  if (description.empty()) return {source};
  return descriptionPaths(description, drivers);
}

std::string repeatedDriverId(const std::vector<std::string>& drivers) {
  std::set<std::string> ids;
  for (const std::string& line : drivers) {
    const std::string id = descriptionValue(line, "id");
    if (!ids.insert(id).second) return id;
  }
  return std::string();
}
