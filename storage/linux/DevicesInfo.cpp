/*
 * Gathers one disk's properties from its sysfs folder and its udev database file without opening
 * the device. properties first needs the sysfs folder and a readable size. It then hands the udev
 * file to describeDevice, which sets the identity keys only when some source answered, and finally
 * joins the names that partitionsOf finds. firstOf and readNumber are the small readers these
 * steps share.
 */
#include "storage/linux/DevicesInfo.h"

#include <glib.h>

#include <algorithm>
#include <fstream>

#include "main/DebugLog.h"
#include "main/Text.h"
#include "storage/linux/PathDescription.h"

namespace {

constexpr uint64_t kDefaultSectorSize = 512;

struct BusName {
  const char* udev;
  const char* word;
};
// udev's ID_BUS values mapped to the bus words the properties use.
constexpr BusName kBuses[] = {
    {"scsi", "SCSI"}, {"atapi", "ATAPI"}, {"ata", "ATA"},   {"ieee1394", "1394"}, {"ssa", "SSA"},
    {"fc", "FIBRE"},  {"usb", "USB"},     {"raid", "RAID"}, {"iscsi", "ISCSI"},   {"sas", "SAS"},
    {"sata", "SATA"}, {"sd", "SD"},       {"mmc", "MMC"},
};

// Tries the files under entry/device in order, then udevKey. A readable file sets found even when
// blank, and a blank one falls through, so an empty model file with ID_MODEL=X gives X.
std::string firstOf(const std::string& entry, std::initializer_list<const char*> files,
                    const std::map<std::string, std::string>& udev, const char* udevKey, bool& found) {
  std::string text;
  for (const char* file : files) {
    if (readFirstLine(entry + "/device/" + file, text)) {
      found = true;
      text = trim(text, " \t\r\n");
      if (!text.empty()) return text;
    }
  }
  auto at = udev.find(udevKey);
  if (at == udev.end()) return std::string();
  found = true;
  return trim(at->second, " \t\r\n");
}

// False when the file cannot be read (value is left untouched) or when no digits start its first
// line.
bool readNumber(const std::string& path, uint64_t& value) {
  std::string text;
  if (!readFirstLine(path, text)) return false;
  char* end = nullptr;
  value = std::strtoull(text.c_str(), &end, 10);
  return end != text.c_str();
}

// found starts true when the udev file had any key, so a device with udev data but no attribute
// files is still described; with neither source, no identity key is set.
void describeDevice(const std::string& entry, const std::string& udevFile, Config& properties) {
  const auto udev = DevicesInfo::udevProperties(udevFile);
  bool found = !udev.empty();
  std::string model = firstOf(entry, {"model"}, udev, "ID_MODEL", found);
  std::string revision = firstOf(entry, {"rev", "firmware_rev"}, udev, "ID_REVISION", found);
  std::string serial = firstOf(entry, {"serial"}, udev, "ID_SERIAL_SHORT", found);
  if (!found) {
    DebugLog() << "DevicesInfo(154)\n";
    return;
  }
  std::string removable;
  readFirstLine(entry + "/removable", removable);
  // A missing removable file, or one holding anything else, counts as "0".
  removable = removable == "1" ? "1" : "0";
  std::string bus;
  auto busAt = udev.find("ID_BUS");
  if (busAt != udev.end()) {
    std::string code = busAt->second;
    // An ATA disk that udev marks as SATA is reported as SATA. An unknown bus code is only logged
    // and leaves "Bus Type" unset.
    if (code == "ata" && udev.count("ID_ATA_SATA") && udev.at("ID_ATA_SATA") == "1") code = "sata";
    for (const BusName& name : kBuses)
      if (code == name.udev) bus = name.word;
    if (bus.empty()) DebugLog() << "DevicesInfo(240): " << busAt->second << "\n";
  }
  DebugLog() << "DevicesInfo(185): STORAGE_DEVICE_DESCRIPTOR\n  ProductId: " << model << "\n  ProductRevision: "
             << revision << "\n  SerialNumber: " << serial << "\n  RemovableMedia: " << removable
             << "\n  BusType: " << bus << "\n";
  properties.set("Model", model);
  properties.set("Revision", revision);
  properties.set("Serial", serial);
  properties.set("Removable Media", removable);
  if (!bus.empty()) properties.set("Bus Type", bus);
}

}  // namespace

std::map<std::string, std::string> DevicesInfo::udevProperties(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Only "E:" lines carry properties: "E:ID_BUS=usb" gives ID_BUS -> usb. emplace keeps the
    // first of a repeated key, and lines without "=" are ignored.
    if (line.rfind("E:", 0) != 0) continue;
    size_t equals = line.find('=');
    if (equals != std::string::npos) values.emplace(line.substr(2, equals - 2), line.substr(equals + 1));
  }
  return values;
}

std::vector<std::string> DevicesInfo::partitionsOf(const std::string& diskEntry) {
  std::vector<std::string> names;
  GDir* dir = g_dir_open(diskEntry.c_str(), 0, nullptr);
  if (!dir) return names;
  while (const char* name = g_dir_read_name(dir)) {
    std::string unused;
    // A child folder is a partition when its partition file can be read; natural order puts sda2
    // before sda10.
    if (readFirstLine(diskEntry + "/" + name + "/partition", unused)) names.emplace_back(name);
  }
  g_dir_close(dir);
  std::sort(names.begin(), names.end(), naturalLess);
  return names;
}

bool DevicesInfo::properties(const std::string& devicePath, const SourceRoots& roots, Config& properties) {
  // "File" is set before any check, so it is present even when false is returned.
  properties.set("File", devicePath);
  const std::string name = baseName(devicePath);
  const std::string entry = joinPath(roots.sysBlock, name);
  if (!g_file_test(entry.c_str(), G_FILE_TEST_IS_DIR)) {
    DebugLog() << "DevicesInfo(266)\n";
    return false;
  }
  uint64_t sectors = 0;
  if (!readNumber(entry + "/size", sectors)) {
    DebugLog() << "DevicesInfo(128)\n";
    return false;
  }
  uint64_t sectorSize = kDefaultSectorSize;
  // An unreadable logical block size keeps the 512 default. The byte size comes from the sysfs
  // count in kSysfsUnit units, whatever the sector size.
  readNumber(entry + "/queue/logical_block_size", sectorSize);
  const uint64_t size = sectors * kSysfsUnit;
  DebugLog() << "DevicesInfo(131): Size: " << size << ", Sector Size: " << sectorSize << "\n";
  properties.set("Size", size);
  properties.set("Sector Size", sectorSize);

  std::string number;
  readFirstLine(entry + "/dev", number);
  describeDevice(entry, joinPath(roots.udevData, "b" + number), properties);

  std::string letters;
  // Partitions sda1 and sda2 give "sda1,sda2"; a disk without partitions gets an empty value.
  for (const std::string& partition : partitionsOf(entry)) letters += (letters.empty() ? "" : ",") + partition;
  DebugLog() << "DevicesInfo(274): Drive Letters: " << letters << "\n";
  properties.set("Drive Letters", letters);
  return true;
}
