#pragma once
// Attribute headers of a file record, resident values, non-resident stream
// information, the attribute walk and the attribute type names.
#include <cstdint>
#include <functional>
#include <string>

#include "main/Array.h"
#include "ondisk/ntfs/NtfsRecord.h"

namespace ntfs {

constexpr uint32_t kAttrEnd = 0xFFFFFFFF;
constexpr uint32_t kAttrStandardInformation = 0x10;
constexpr uint32_t kAttrAttributeList = 0x20;
constexpr uint32_t kAttrFileName = 0x30;
constexpr uint32_t kAttrObjectId = 0x40;
constexpr uint32_t kAttrSecurityDescriptor = 0x50;
constexpr uint32_t kAttrVolumeName = 0x60;
constexpr uint32_t kAttrVolumeInformation = 0x70;
constexpr uint32_t kAttrData = 0x80;
constexpr uint32_t kAttrIndexRoot = 0x90;
constexpr uint32_t kAttrIndexAllocation = 0xA0;
constexpr uint32_t kAttrBitmap = 0xB0;
constexpr uint32_t kAttrReparsePoint = 0xC0;
constexpr uint32_t kAttrEaInformation = 0xD0;
constexpr uint32_t kAttrEa = 0xE0;
constexpr uint32_t kAttrPropertySet = 0xF0;
constexpr uint32_t kAttrLoggedUtilityStream = 0x100;

// Attribute header flags.
constexpr uint16_t kAttrFlagCompressed = 0x0001;
constexpr uint16_t kAttrFlagCompressionMask = 0x00FF;
constexpr uint16_t kAttrFlagEncrypted = 0x4000;
constexpr uint16_t kAttrFlagSparse = 0x8000;

struct AttributeHeader {
  uint32_t offset = 0;
  uint32_t type = 0;
  uint32_t length = 0;
  bool resident = true;
  uint8_t nameLength = 0;       // UTF-16 units
  uint16_t nameOffset = 0;
  uint16_t flags = 0;
  uint8_t compressionUnit = 0;  // non-resident only
  uint64_t startVcn = 0;        // non-resident only
  uint32_t minimalHeader = 0;   // bytes the other fields must stay clear of

  bool isEnd() const { return type == kAttrEnd; }
  // Whether the stream's runlist describes compression units; a sparse but
  // uncompressed stream may have holes at any cluster.
  bool isCompressed() const { return !resident && (flags & kAttrFlagCompressionMask) != 0; }
};

struct ResidentValue {
  uint32_t offset = 0;  // in the record
  uint32_t length = 0;
};

struct NonResidentInfo {
  uint64_t realSize = 0;
  uint32_t runlistOffset = 0;  // in the record
  uint32_t runlistLength = 0;  // to the end of the attribute
};

// `record` is limited to the record's bytes in use. An end marker is a success.
bool parseAttributeHeader(ConstArray record, uint32_t offset, AttributeHeader& attribute);
bool residentValue(ConstArray record, const AttributeHeader& attribute, ResidentValue& value);
bool nonResidentInfo(ConstArray record, const AttributeHeader& attribute, NonResidentInfo& info);

// The attribute's name as UTF-16LE bytes (empty for an unnamed attribute).
ConstArray attributeName(ConstArray record, const AttributeHeader& attribute);

// Visits every attribute of a file record in order, from the first attribute
// offset up to the end marker. The visitor returns false to stop early.
// Returns false when an attribute header is invalid (the whole record is then
// to be treated as invalid); stopping early or reaching the end is a success.
using AttributeVisitor = std::function<bool(const AttributeHeader&)>;
bool walkAttributes(ConstArray record, const FileRecordHeader& header, const AttributeVisitor& visit);

// The translated name of an attribute type, or its decimal number.
std::string attributeTypeName(uint32_t type);

}  // namespace ntfs
