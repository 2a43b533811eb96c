#pragma once
// Before anything is written: would writing this path change the Source, and
// is it in use by a mounted file system? Both are asked by kernel names
// through the roots, so the tests can answer them over a fake machine.
#include <string>
#include <vector>

#include "storage/linux/MountTable.h"

// True when writing one of the two paths could change the other's data: the
// same file or device (also through links), a disk and one of its
// partitions, or a file kept on a file system of the other device.
bool storageOverlaps(const std::string& a, const std::string& b, const SourceRoots& roots = SourceRoots());

// The mount table entries of the device at path and of its partitions.
std::vector<MountEntry> mountsOf(const std::string& path, const SourceRoots& roots = SourceRoots());
