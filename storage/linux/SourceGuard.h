#pragma once
// Whether writing somewhere could change the Source, and whether a device is
// in use by a mounted file system. Scan files, debug logs, reports, recovered
// files, clone targets and raw copies all go through these checks before a
// byte is written: the Source is only ever read. Devices are known by their
// kernel names through the roots, so the tests can ask over a fake machine.
#include <string>
#include <vector>

#include "storage/linux/MountTable.h"

// sourcePaths: the files and devices the Source reads (an image, a disk, a
// partition, or every component of a virtual driver). target: a file, folder
// or device that is about to be written; it need not exist yet. True, with
// `why` a sentence for the user, when target is one of the Source's files
// (also through links), a device on the same disk as a Source device (a disk
// and its partitions, or two partitions, which may overlap), the device that
// holds an image Source, a file or folder in a file system on the Source's
// disk, or a loop device or loop-mounted file whose backing file is one of
// these.
bool writesToSource(const std::string& target, const std::vector<std::string>& sourcePaths, std::string& why,
                    const SourceRoots& roots = SourceRoots());

// The mount table entries of the device at path, of its partitions and, for a
// partition, of its disk mounted whole: a device with any of them must not be
// written. The kernel's refusal of an exclusive open stays the last word; this
// tells the person why before anything is asked.
std::vector<MountEntry> mountsOf(const std::string& path, const SourceRoots& roots = SourceRoots());

// The sentence that refuses writing to target because it is the Source or a
// device in use (ending "Nothing was written."), or empty when it may be written.
std::string writeRefusal(const std::string& target, const std::vector<std::string>& sourcePaths,
                         const SourceRoots& roots);

// This machine's roots. Defined with the test seams (storage/TestFaults.cpp):
// in a test build they may lie under TOLVEX_SYSTEM_ROOT, where the tests lay
// out a fake machine of sysfs, udev and mount files.
SourceRoots systemSourceRoots();
