#pragma once
// The current file of a parser as a tree entry, from its own record.
#include "ntfs/NtfsFileParser.h"
#include "tree/Elem.h"

namespace ntfs {

// Name, size, time and flags of the file loaded in `parser`, with Address =
// the parent directory's record number (as MapImpl::readEntry hands it on),
// link kind FROM, TORN when a record of the file is torn, and the record's
// sequence number as Generation. False when the record has no usable name
// or, for a file, no readable unnamed DATA stream.
bool describeCurrentFile(NtfsFileParser& parser, tree::Elem& out);

}  // namespace ntfs
