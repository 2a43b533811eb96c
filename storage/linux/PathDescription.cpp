/*
 * Turns a path into a one-line "key=value|…" description. Anything that is not a block device,
 * including a path that fails stat, becomes a file entry. A block device becomes a drive or
 * partition entry. Its type and size come from the sysfs entry of its resolved kernel name.
 */
#include "storage/linux/PathDescription.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "main/Text.h"

// An existing but empty file still counts as readable: getline then sets only eof and fail, and
// only badbit makes this false.
bool readFirstLine(const std::string& path, std::string& line) {
  std::ifstream in(path);
  line.clear();
  if (!in) return false;
  std::getline(in, line);
  return !in.bad();
}

std::string describePath(const std::string& path, const std::string& sysClassBlock) {
  // A line has no escaping: the id would be cut at the "|" and name another file.
  if (path.find('|') != std::string::npos) return std::string();
  struct stat info {};
  // When stat fails, the zeroed mode is not a regular file, so the file entry carries no size.
  if (::stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) {
    std::string line = "type=file";
    if (S_ISREG(info.st_mode)) line += "|size=" + std::to_string(info.st_size);
    return line + "|id=" + path + "|name=" + baseName(path);
  }
  std::string name = path;
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    name = resolved;
    std::free(resolved);
  }
  name = baseName(name);
  std::string entry = sysClassBlock + "/" + name;
  std::string unused;
  // Only the presence of the partition file matters here; its contents are ignored.
  bool partition = readFirstLine(entry + "/partition", unused);
  std::string line = std::string("type=") + (partition ? "partition" : "drive") + "|id=" + path;
  std::string sectors;
  if (readFirstLine(entry + "/size", sectors)) {
    char* end = nullptr;
    uint64_t count = std::strtoull(sectors.c_str(), &end, 10);
    // sysfs counts 512-byte units, so "2048" gives size=1048576.
    if (end != sectors.c_str()) line += "|size=" + std::to_string(count * kSysfsUnit);
  }
  return line;
}
