#pragma once
// The seams through which the tests fake faults and machines. This file is
// compiled twice: into the test builds of the programs and the test programs
// with TOLVEX_TEST_SEAMS, where the environment variables below act, and into
// the programs a person runs without it, where every seam changes nothing and
// no variable is read. Not user options.
//   TOLVEX_TEST_BAD_SECTORS    a file of sector ranges ("LBA" or "LBA+COUNT"
//                              per line) on which every read of the Source fails;
//   TOLVEX_TEST_READ_DELAY_US  microseconds every read of the Source waits, so a
//                              test can stop a copy at moments it chooses;
//   TOLVEX_TEST_FAULT          the name of a desktop command that fails;
//   TOLVEX_SYSTEM_ROOT         a folder holding a fake machine's sysfs, udev
//                              and mount files (systemSourceRoots).
#include <memory>
#include <string>

#include "storage/Driver.h"

// The Source with the faults a test asked for, or as it is. Null with a reason
// in error when the bad-sector list cannot be read.
std::shared_ptr<Driver> withTestFaults(std::shared_ptr<Driver> driver, std::string& error);

// True when a test asked the command of this name to fail.
bool testFaultAt(const std::string& command);
