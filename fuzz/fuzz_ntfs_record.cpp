// File and index records from arbitrary bytes: the record test, the fixup in
// both directions, the attribute walk and everything the walk hands out.
#include <cstdint>
#include <vector>

#include "main/DebugLog.h"
#include "ondisk/ntfs/NtfsAttribute.h"
#include "ondisk/ntfs/NtfsFileName.h"
#include "ondisk/ntfs/NtfsRecord.h"
#include "ondisk/ntfs/Runlist.h"

using namespace ntfs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (selectDebugSink("null"), true);
  (void)quiet;
  if (size > 65536) return 0;
  // An exact copy, so any read past the input is a read past the allocation.
  std::vector<uint8_t> bytes(data, data + size);
  Array view(bytes.data(), static_cast<uint32_t>(size));

  uint64_t vcn = 0;
  checkIndexRecord(view, vcn);
  recordNumberInRecord(view);

  FileRecordHeader header;
  bool isRecord = testFileRecord(view, header);
  applyFixup(view, true);
  applyFixup(view, false);
  if (!isRecord) {
    // The walk must hold on headers that only parse, too.
    if (!parseFileRecordHeader(view, header)) return 0;
  }
  walkAttributes(view, header, [&](const AttributeHeader& a) {
    ConstArray inUse = ConstArray(view).sub(0, std::min<uint32_t>(header.bytesInUse, view.size()));
    attributeName(inUse, a);
    if (a.resident) {
      ResidentValue value;
      if (residentValue(inUse, a, value) && a.type == kAttrFileName) {
        ConstArray v(inUse.data() + value.offset, value.length);
        FileNameValue fileName;
        if (parseFileNameValue(v, fileName)) fileNameText(v, fileName);
      }
    } else {
      NonResidentInfo info;
      if (nonResidentInfo(inUse, a, info)) {
        RunlistParser parser(a.isCompressed());
        if (parser.parseRunlist(inUse.sub(info.runlistOffset, info.runlistLength))) parser.finish();
      }
    }
    return true;
  });
  return 0;
}
