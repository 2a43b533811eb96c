#pragma once
// The entries of an ATTRIBUTE_LIST value: which record holds each attribute
// of a file whose attributes do not fit its base record.
#include <cstdint>
#include <vector>

#include "main/Array.h"

namespace ntfs {

struct AttributeListEntry {
  uint32_t type = 0;
  uint16_t length = 0;
  uint8_t nameLength = 0;  // UTF-16 units
  uint8_t nameOffset = 0;
  uint64_t startVcn = 0;
  uint64_t recordNumber = 0;  // low 48 bits of the reference
  uint16_t attributeId = 0;
};

// Every entry of the value, in order; false (and one debug-log line) for an
// entry that does not fit or contradicts its own length.
bool parseAttributeList(ConstArray value, std::vector<AttributeListEntry>& entries);

}  // namespace ntfs
