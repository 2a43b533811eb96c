#pragma once
// Test seams of the commands that copy sectors (tvx and the clone window), not
// user options. When set:
//   TOLVEX_TEST_BAD_SECTORS  a file of sector ranges ("LBA" or "LBA+COUNT" per
//                            line) on which every read of the Source fails;
//   TOLVEX_TEST_READ_DELAY_US  microseconds every read of the Source waits,
//                            so a test can stop a copy at moments it chooses.
// Without them the Source is returned as it is.
#include <memory>
#include <string>

#include "storage/Driver.h"

// Null with a reason in error when the bad-sector list cannot be read.
std::shared_ptr<Driver> withTestFaults(std::shared_ptr<Driver> driver, std::string& error);
