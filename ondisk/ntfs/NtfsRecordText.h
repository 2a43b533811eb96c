#pragma once
// The technical listing of one file record with all its attributes, as the
// Properties text and `tvx info` show it. Pure text building over a buffer.
#include <cstdint>
#include <ostream>
#include <vector>

#include "main/Array.h"

namespace ntfs {

// `bytes` holds one record as read from the volume (at least 512 bytes;
// shorter throws InternalError "NtfsRecordParser(41)"). The update
// sequence is restored in place before the listing.
void recordText(std::ostream& stream, uint8_t* bytes, uint32_t length);

// Parts of the listing, also used on their own.
void fileTimeText(std::ostream& stream, uint64_t fileTime);
void fileAttributesText(std::ostream& stream, uint32_t flags);
void attributeTypeText(std::ostream& stream, uint32_t type);
void byteListText(std::ostream& stream, ConstArray bytes);
void indexHeaderText(std::ostream& stream, ConstArray view, uint32_t indexedType);

}  // namespace ntfs
