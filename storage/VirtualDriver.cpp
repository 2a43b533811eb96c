#include "storage/VirtualDriver.h"

#include <algorithm>
#include <memory>

#include "main/DebugLog.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "storage/Description.h"
#include "storage/ReaderFile.h"
#include "storage/VirtualReaders.h"
#include "storage/ReaderRange.h"
#include "storage/linux/PathDescription.h"
#include "storage/linux/ReaderDevice.h"

namespace {

bool isDeviceType(const std::string& type) { return type == "drive" || type == "partition" || type == "floppy"; }

void showError(FrTreeInterface* window, const std::string& id, const std::string& reason) {
  std::string text = formatText(_("Cannot initialize %1"), id);
  if (!reason.empty()) text += "\n(" + reason + ")";
  if (window) window->message(false, text, false, nullptr);
}

std::string invalidFile(const std::string& id) { return formatText(_("invalid file: %1"), id); }

const std::string* findDriver(const std::vector<std::string>& drivers, const std::string& id) {
  for (const std::string& line : drivers)
    if (descriptionValue(line, "id") == id) return &line;
  return nullptr;
}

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
    if (type == "range" || type == "jbod" || type == "raid0" || type == "raid5")
      return buildVirtual(description, id, type, depth);
    return fail(id, _("invalid type"));
  }

 private:
  dt::ReaderPtr fail(const std::string& id, const std::string& reason) {
    showError(window_, id, reason);
    return nullptr;
  }

  // False when one component failed; its own error has been shown already.
  bool buildComponents(const std::string& description, unsigned depth, dt::ReaderList& components) {
    for (const std::string& piece : splitList(descriptionValue(description, "components"), ",")) {
      std::string id = trim(piece, " \t");
      if (id.empty()) {
        fail(id, _("empty component"));
        return false;
      }
      const std::string* line = findDriver(drivers_, id);
      dt::ReaderPtr component = build(line ? *line : describePath(id), depth + 1);
      if (!component) return false;
      components.push_back(std::move(component));
    }
    return true;
  }

  dt::ReaderPtr buildVirtual(const std::string& description, const std::string& id, const std::string& type,
                             unsigned depth) {
    dt::ReaderList components;
    if (!buildComponents(description, depth, components)) return nullptr;
    const size_t count = components.size();
    if (type == "range") {
      if (count != 1) return fail(id, _("wrong number of components"));
      auto range = std::make_shared<dt::ReaderRange>();
      if (!range->setRange(components.front(), descriptionNumber(description, "rangeOffset"),
                           descriptionNumber(description, "rangeSize")))
        return fail(id, _("invalid offset/size"));
      return range;
    }
    if (type == "jbod") {
      auto jbod = std::make_shared<dt::ReaderJBOD>();
      if (!jbod->setComponents(std::move(components))) return fail(id, _("invalid offset/size"));
      return jbod;
    }
    const uint64_t blockSize = descriptionNumber(description, "blockSize");
    const size_t needed = type == "raid0" ? 1 : 2;
    if (count < needed) {
      DebugLog() << (type == "raid0" ? "ReaderRAID0(19)\n" : "ReaderRAID5(19)\n");
      return fail(id, _("wrong number of components"));
    }
    // Without a block size there is no stripe to address; every read would fail.
    if (blockSize == 0) return fail(id, _("invalid block size"));
    if (type == "raid0") {
      auto raid = std::make_shared<dt::ReaderRAID0>();
      if (!raid->setComponents(std::move(components), blockSize)) return fail(id, _("invalid offset/size"));
      return raid;
    }
    auto raid = std::make_shared<dt::ReaderRAID5>();
    if (!raid->setComponents(std::move(components), blockSize)) return fail(id, _("invalid offset/size"));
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

std::vector<std::string> sourcePaths(const std::string& source, const std::vector<std::string>& drivers) {
  std::vector<std::string> paths;
  std::vector<std::string> pending = {source};
  // A driver line may name itself among its components; each id is followed once.
  std::vector<std::string> seen;
  while (!pending.empty() && seen.size() < 1000) {
    const std::string id = pending.back();
    pending.pop_back();
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    const std::string* line = nullptr;
    for (const std::string& candidate : drivers)
      if (descriptionValue(candidate, "id") == id) line = &candidate;
    if (!line) {
      paths.push_back(id);
      continue;
    }
    // The driver editor writes ", " between components, as people type them.
    for (const std::string& piece : splitList(descriptionValue(*line, "components"), ",")) {
      const std::string component = trim(piece, " \t");
      if (!component.empty()) pending.push_back(component);
    }
  }
  return paths;
}
