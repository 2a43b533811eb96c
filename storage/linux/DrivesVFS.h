#pragma once
// What the drives panel and `tvx sources` list: the disks, floppies and mounted
// file systems at the top, a disk's partitions below it, a directory's entries
// below a directory. Every item is one drive description line.
#include <string>
#include <vector>

#include "main/Config.h"
#include "storage/linux/MountTable.h"

class DrivesVFS {
 public:
  // "Hidden Devices" from the configuration: ids separated by ",", blanks and tabs trimmed.
  DrivesVFS(const Config& config, SourceRoots roots = SourceRoots());
  virtual bool list(const std::string& path, std::vector<std::string>& descriptions);
  virtual ~DrivesVFS() = default;

  const std::vector<std::string>& hiddenDevices() const { return hidden_; }

 private:
  bool isHidden(const std::string& id) const;
  void listDisks(std::vector<std::string>& out, const std::vector<MountEntry>& mounts);
  void listFloppies(std::vector<std::string>& out);
  void listRoots(std::vector<std::string>& out, const std::vector<MountEntry>& mounts);
  bool listPartitions(const std::string& path, std::vector<std::string>& out);
  bool listDirectory(const std::string& path, std::vector<std::string>& out);
  std::string diskLine(const std::string& id, const Config& properties, const std::vector<MountEntry>& mounts);

  SourceRoots roots_;
  std::vector<std::string> hidden_;
};

// The Sources at the top level (parentId empty) or the children of parentId;
// false when that disk or directory cannot be listed.
bool listSources(const std::string& parentId, const SourceRoots& roots, const Config& config,
                 std::vector<std::string>& descriptions);

// A device's text as a description value: characters outside printable ASCII
// and the field separator "|" become ".", blanks and tabs trimmed.
std::string cleanDeviceText(const std::string& text);
