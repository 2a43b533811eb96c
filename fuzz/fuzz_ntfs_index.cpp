// The pure NTFS decoders a directory and a file record go through: index
// nodes, ATTRIBUTE_LIST values and the whole record listing, over arbitrary
// bytes. Nothing may read outside the buffer, throw out of the decoders or
// loop.
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "main/DebugLog.h"
#include "ondisk/ntfs/AttributeList.h"
#include "ondisk/ntfs/NtfsIndex.h"
#include "ondisk/ntfs/NtfsRecordText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (selectDebugSink("null"), true);
  (void)quiet;
  if (size > 65536) return 0;
  ConstArray view(data, static_cast<uint32_t>(size));
  size_t entries = 0;
  ntfs::walkIndexNode(view, [&](const ntfs::IndexEntry& entry) {
    if (entry.offset + entry.length > size || ++entries > size) __builtin_trap();
    return true;
  });
  std::vector<ntfs::AttributeListEntry> list;
  ntfs::parseAttributeList(view, list);
  if (size >= 512) {
    std::vector<uint8_t> record(data, data + size);
    std::ostringstream text;
    ntfs::recordText(text, record.data(), static_cast<uint32_t>(record.size()));
  }
  return 0;
}
