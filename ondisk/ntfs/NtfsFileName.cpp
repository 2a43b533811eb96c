/*
 * Decodes the value of a FILE_NAME attribute. parseFileNameValue checks that the fixed fields and
 * the name fit, then copies them, keeping only the record number of the parent. fileNameText
 * slices the name out using the offset and length stored by the parse and converts it with
 * utf16leToUtf8.
 */
#include "ondisk/ntfs/NtfsFileName.h"

#include "main/DebugLog.h"
#include "ondisk/ntfs/NtfsRecord.h"
#include "main/Text.h"

namespace ntfs {

namespace {

constexpr uint32_t kParentField = 0;
constexpr uint32_t kModificationTimeField = 16;
constexpr uint32_t kRealSizeField = 48;
constexpr uint32_t kFlagsField = 56;
constexpr uint32_t kNameLengthField = 64;
constexpr uint32_t kNamespaceField = 65;

bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

bool parseFileNameValue(ConstArray value, FileNameValue& fileName) {
  // The namespace byte sits at 65, so at least 66 bytes are needed.
  if (value.size() <= kNamespaceField) {
    DebugLog() << "NtfsFileParser(354)\n";
    return false;
  }
  uint8_t nameLength = value.u8(kNameLengthField);
  // The name is 2 bytes per unit after offset 66; a name of 8 units needs 82 bytes.
  if (value.size() < kFileNameNameOffset + 2u * nameLength) {
    DebugLog() << "NtfsFileParser(362)\n";
    return false;
  }
  // The sequence number in the top 16 bits is dropped.
  fileName.parentRecord = value.u64(kParentField) & kRecordNumberMask;
  fileName.modificationTime = value.u64(kModificationTimeField);
  fileName.realSize = value.u64(kRealSizeField);
  fileName.flags = value.u32(kFlagsField);
  fileName.nameSpace = value.u8(kNamespaceField);
  fileName.nameLength = nameLength;
  fileName.nameOffset = kFileNameNameOffset;
  return true;
}

std::string fileNameText(ConstArray value, const FileNameValue& fileName) {
  return utf16leToUtf8(value.sub(fileName.nameOffset, 2u * fileName.nameLength));
}

std::string utf16leToUtf8(ConstArray bytes) {
  std::string out;
  const uint32_t units = bytes.size() / 2;
  for (uint32_t i = 0; i < units; ++i) {
    uint32_t unit = bytes.u16(2 * i);
    if (isHighSurrogate(unit)) {
      // A name may hold characters beyond the basic plane; losing them would
      // make two different names look the same.
      if (i + 1 < units && isLowSurrogate(bytes.u16(2 * (i + 1)))) {
        uint32_t low = bytes.u16(2 * (i + 1));
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
      }
      // A high half with no low half after it is skipped without output.
      continue;
    }
    if (isLowSurrogate(unit)) continue;
    appendUtf8(out, unit);
  }
  return out;
}

}  // namespace ntfs
