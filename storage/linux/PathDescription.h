#pragma once
// The drive description of a plain path: a block device becomes a "drive" or a
// "partition" line, anything else a "file" line (which fails to open later when
// the path does not exist). A path holding "|" cannot be written as a line and
// gives an empty description, which every build refuses.
#include <cstdint>
#include <string>

// sysfs sizes are always counted in 512-byte units, whatever the device's sector size.
inline constexpr uint64_t kSysfsUnit = 512;

std::string describePath(const std::string& path, const std::string& sysClassBlock = "/sys/class/block");

// First line of a small sysfs-style text file, without the line feed; false when unreadable.
bool readFirstLine(const std::string& path, std::string& line);
