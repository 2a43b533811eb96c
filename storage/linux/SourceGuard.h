#pragma once
// Whether writing somewhere could change the Source. Scan files, debug logs,
// reports, recovered files and clone targets all go through this check: the
// Source is only ever read, and a path that leads back to it is refused.
#include <string>
#include <vector>

#include "storage/linux/MountTable.h"

// sourcePaths: the files and devices the Source reads (an image, a disk, a
// partition, or every component of a virtual driver). target: a file, folder
// or device that is about to be written; it need not exist yet. True, with
// `why` a sentence for the user, when target is one of the Source's files, is
// the Source's device or a partition of the same disk, is the device that
// holds an image Source, or lies in a file system mounted from the Source's
// disk. sysRoot prefixes /sys for tests ("" on a real system).
bool writesToSource(const std::string& target, const std::vector<std::string>& sourcePaths, std::string& why,
                    const std::string& sysRoot = std::string());

// The mount table entries of the device at path, of its partitions and, for a
// partition, of its disk mounted whole: a device with any of them must not be
// written. The kernel's refusal of an
// exclusive open stays the last word; this tells the person why before
// anything is asked.
std::vector<MountEntry> mountsOf(const std::string& path, const SourceRoots& roots = SourceRoots());
