/*
 * Reads the mount table into device, mount point and type entries, undoing the octal escapes it
 * uses for blanks and similar characters. It also tells pseudo file systems from real ones and
 * supplies the natural order the device listings sort by.
 */
#include "storage/linux/MountTable.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace {

bool isOctal(char c) { return c >= '0' && c <= '7'; }

std::string decodeOctal(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash followed by three octal digits becomes one byte, so "/mnt/my\040disk" gives
    // "/mnt/my disk". Any other backslash is kept.
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
        isOctal(field[i + 3])) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

std::vector<MountEntry> readMountTable(const std::string& path) {
  std::vector<MountEntry> entries;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    MountEntry entry;
    // Lines with fewer than three fields are skipped, and an unreadable file yields an empty list.
    if (!(fields >> entry.device >> entry.mountPoint >> entry.fsType)) continue;
    entry.device = decodeOctal(entry.device);
    entry.mountPoint = decodeOctal(entry.mountPoint);
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool isRealFileSystem(const std::string& fsType) {
  static const char* const kPseudo[] = {
      "proc",     "sysfs",      "tmpfs",     "devtmpfs", "devpts",  "cgroup",      "cgroup2",   "overlay",
      "securityfs", "pstore",   "bpf",       "debugfs",  "tracefs", "mqueue",      "hugetlbfs", "configfs",
      "fusectl",  "autofs",     "binfmt_misc", "efivarfs", "ramfs", "nsfs",        "rpc_pipefs", "selinuxfs",
      "nfsd",     "fuse.gvfsd-fuse", "fuse.portal", "squashfs", "none",
  };
  // Only exact matches count as pseudo, so any type not listed, including an unfamiliar one,
  // counts as real.
  return std::none_of(std::begin(kPseudo), std::end(kPseudo), [&](const char* pseudo) { return fsType == pseudo; });
}

bool naturalLess(const std::string& a, const std::string& b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
      size_t endA = i;
      size_t endB = j;
      while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) ++endA;
      while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) ++endB;
      std::string numberA = a.substr(i, endA - i);
      std::string numberB = b.substr(j, endB - j);
      // Runs of digits compare by value. Leading zeros are dropped ("000" becomes empty), then the
      // shorter number is smaller, so sda2 < sda10, and a01 and a1 are equivalent.
      numberA.erase(0, std::min(numberA.find_first_not_of('0'), numberA.size()));
      numberB.erase(0, std::min(numberB.find_first_not_of('0'), numberB.size()));
      if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
      if (numberA != numberB) return numberA < numberB;
      i = endA;
      j = endB;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // When one name runs out, the one with less left sorts first, so "sd" < "sda".
  return a.size() - i < b.size() - j;
}
