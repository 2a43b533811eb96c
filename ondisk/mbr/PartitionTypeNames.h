#pragma once
// Display names of partition-table system ids.
#include <cstdint>
#include <string>

// The translated name of a listed id; "(" + two upper-case hex digits + "h)" otherwise.
std::string partitionTypeName(uint8_t id);
