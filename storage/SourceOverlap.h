#pragma once
// Whether a write would change what the Source reads: restoring an image onto a
// device, saving raw data into a file, cloning. Front ends refuse such a write
// before anything is asked or written.
#include <string>
#include <vector>

// One item of the drives tree: its description line and its tree path (the ids
// from the top of the tree down to it, joined by "|"; just its id, or empty,
// when it was not picked in a tree).
struct DriveItem {
  std::string description;
  std::string treePath;
};

// True when writing `target` could touch a byte `source` reads: the same item,
// one of them below the other in the tree (a disk and its partition), a
// component of a virtual driver at any depth, the same file or device reached by
// another path, or a file that lies on a file system of a device the Source
// reads. devRoot: where the partition nodes a disk line names in its "drive
// letters" live.
bool writeReachesSource(const DriveItem& target, const DriveItem& source,
                        const std::vector<std::string>& virtualDrivers, const std::string& devRoot = "/dev");

// Whether path, or its nearest existing folder when it does not exist yet, lies
// on a file system of the device that deviceDescription names ("drive",
// "partition" or "floppy"): on the device itself or on one of its partitions.
bool pathIsOnDevice(const std::string& path, const std::string& deviceDescription,
                    const std::string& devRoot = "/dev");
