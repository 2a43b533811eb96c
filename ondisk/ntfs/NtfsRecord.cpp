/*
 * Checks and repairs multi-sector records. checkRecordHeader tests the magic and update sequence
 * count; parseFileRecordHeader and checkIndexRecord build on it for FILE and INDX records.
 * applyFixup swaps the last two bytes of each 512-byte sector with the update sequence array, and
 * fixupMatches checks those bytes without changing anything. Two file-level switches decide
 * whether failures are logged; the parser classes' static setters change them, and
 * RecordLoggingOff switches them off for one scope.
 */
#include "ondisk/ntfs/NtfsRecord.h"

#include <algorithm>
#include <stdexcept>

#include "main/DebugLog.h"
#include "main/Errors.h"

namespace ntfs {

namespace {

// Process-wide state read by recordFail and fileRecordFail; every parser shares it.
bool recordLogging = true;
bool fileRecordLogging = true;

// Offsets of the multi-sector header and the file record header.
constexpr uint32_t kUsaOffsetField = 4;
constexpr uint32_t kUsaCountField = 6;
constexpr uint32_t kMultiSectorHeaderSize = 8;
constexpr uint32_t kSequenceNumberField = 16;
constexpr uint32_t kFlagsField = 22;
constexpr uint32_t kBytesInUseField = 24;
constexpr uint32_t kBytesAllocatedField = 28;
constexpr uint32_t kFirstAttributeField = 20;
constexpr uint32_t kBaseRecordField = 32;
constexpr uint32_t kRecordNumberField = 44;
constexpr uint32_t kFileRecordHeaderSize = 48;
constexpr uint32_t kLaterFormatUsaOffset = 48;
constexpr uint32_t kIndexVcnField = 16;
constexpr uint32_t kIndexHeaderSize = 24;

void recordFail(const char* text) {
  if (recordLogging) DebugLog() << text << '\n';
}

void fileRecordFail(const char* text) {
  if (fileRecordLogging) DebugLog() << text << '\n';
}

}  // namespace

bool checkRecordHeader(ConstArray view, uint32_t magic, uint32_t& sectors) {
  // A view too short for the header cannot carry the magic either.
  if (view.size() < kMultiSectorHeaderSize || view.u32(0) != magic) {
    recordFail("NtfsRecordParser(47)");
    return false;
  }
  uint16_t count = view.u16(kUsaCountField);
  // Records of 512, 1024, 2048 or 4096 bytes only.
  if (count != 2 && count != 3 && count != 5 && count != 9) {
    recordFail("NtfsRecordParser(53)");
    return false;
  }
  sectors = count - 1u;
  return true;
}

bool applyFixup(Array view, bool restore) {
  if (view.size() < kMultiSectorHeaderSize) {
    recordFail("NtfsRecordParser(72)");
    return false;
  }
  uint32_t usaOffset = view.u16(kUsaOffsetField);
  uint32_t count = view.u16(kUsaCountField);
  if (count == 0) {
    // Not even the update sequence number: nothing that could be fixed up.
    recordFail("NtfsRecordParser(72)");
    return false;
  }
  uint32_t sectors = count - 1;
  // Both the array and every sector it covers must lie in the view. Example: usaOffset 48 and
  // count 3 need max(48 + 6, 1024) = 1024 bytes.
  uint64_t required = std::max<uint64_t>(usaOffset + 2ull * count, uint64_t{kRecordSectorSize} * sectors);
  if (view.size() < required) {
    recordFail("NtfsRecordParser(72)");
    return false;
  }
  uint16_t usn = view.u16(usaOffset);
  for (uint32_t i = 0; i < sectors; ++i) {
    // The last two bytes of sector i: 510, 1022, 1534 and so on.
    uint32_t sectorEnd = kRecordSectorSize - 2 + kRecordSectorSize * i;
    uint32_t saved = usaOffset + 2 + 2 * i;
    // Restoring puts the saved bytes back; redoing first saves the current sector ends into the
    // array, then stamps each with the sequence number.
    if (restore) {
      view.setU16(sectorEnd, view.u16(saved));
    } else {
      view.setU16(saved, view.u16(sectorEnd));
      view.setU16(sectorEnd, usn);
    }
  }
  return true;
}

bool fixupMatches(ConstArray view) {
  // Applies the same size checks as applyFixup, but logs nothing and writes nothing.
  if (view.size() < kMultiSectorHeaderSize) return false;
  const uint32_t usaOffset = view.u16(kUsaOffsetField);
  const uint32_t count = view.u16(kUsaCountField);
  if (count == 0) return false;
  const uint32_t sectors = count - 1;
  const uint64_t required = std::max<uint64_t>(usaOffset + 2ull * count, uint64_t{kRecordSectorSize} * sectors);
  if (view.size() < required) return false;
  const uint16_t usn = view.u16(usaOffset);
  for (uint32_t i = 0; i < sectors; ++i)
    if (view.u16(kRecordSectorSize - 2 + kRecordSectorSize * i) != usn) return false;
  return true;
}

bool parseFileRecordHeader(ConstArray view, FileRecordHeader& header) {
  uint32_t sectors = 0;
  // On a bad magic or count checkRecordHeader has already logged its own line, so two lines
  // appear.
  if (!checkRecordHeader(view, kMagicFile, sectors) || view.size() < kFileRecordHeaderSize) {
    fileRecordFail("NtfsFileRecordParser(49)");
    return false;
  }
  uint32_t allocated = view.u32(kBytesAllocatedField);
  // Example: a count of 3 means 2 sectors, so exactly 1024 bytes must be allocated.
  if (allocated != kRecordSectorSize * sectors) {
    fileRecordFail("NtfsFileRecordParser(52)");
    return false;
  }
  uint32_t inUse = view.u32(kBytesInUseField);
  if (inUse > allocated) {
    fileRecordFail("NtfsFileRecordParser(55)");
    return false;
  }
  uint16_t firstAttribute = view.u16(kFirstAttributeField);
  // The first attribute has to start inside the bytes in use.
  if (firstAttribute >= inUse) {
    fileRecordFail("NtfsFileRecordParser(58)");
    return false;
  }
  header.flags = view.u16(kFlagsField);
  header.inUse = (header.flags & kFileRecordInUse) != 0;
  header.baseRecord = view.u64(kBaseRecordField) & kRecordNumberMask;
  header.bytesInUse = inUse;
  header.firstAttribute = firstAttribute;
  header.sectors = sectors;
  header.sequenceNumber = view.u16(kSequenceNumberField);
  return true;
}

bool testFileRecord(ConstArray window, FileRecordHeader& header) {
  if (!parseFileRecordHeader(window, header)) return false;
  // The header alone fits in the first sector; this check also requires every sector of the record
  // to be inside the window.
  return uint64_t{kRecordSectorSize} * header.sectors <= window.size();
}

uint64_t recordNumberInRecord(ConstArray view) {
  // Only the layout whose update sequence array starts at 48 stores the record number at 44; the
  // number read is 32 bits wide.
  if (view.size() < kFileRecordHeaderSize || view.u16(kUsaOffsetField) != kLaterFormatUsaOffset)
    return kNoRecordNumber;
  return view.u32(kRecordNumberField);
}

bool checkIndexRecord(ConstArray view, uint64_t& vcn) {
  uint32_t sectors = 0;
  if (!checkRecordHeader(view, kMagicIndx, sectors) || view.size() < kIndexHeaderSize) {
    DebugLog() << "NtfsIndexRecordParser(41)\n";
    return false;
  }
  vcn = view.u64(kIndexVcnField);
  return true;
}

NtfsRecordParser::NtfsRecordParser(ConstArray record) : record_(record) {
  // Throws instead of returning false: a view shorter than one sector is a caller error.
  if (record.size() < kRecordSectorSize) throw InternalError("NtfsRecordParser(41)");
}

void NtfsRecordParser::setLogging(bool on) { recordLogging = on; }
bool NtfsRecordParser::logging() { return recordLogging; }
void NtfsFileRecordParser::setLogging(bool on) { fileRecordLogging = on; }
bool NtfsFileRecordParser::logging() { return fileRecordLogging; }

// Saves both switches before turning them off, so nested instances restore the states in reverse
// order.
RecordLoggingOff::RecordLoggingOff() : record_(recordLogging), fileRecord_(fileRecordLogging) {
  recordLogging = false;
  fileRecordLogging = false;
}

RecordLoggingOff::~RecordLoggingOff() {
  recordLogging = record_;
  fileRecordLogging = fileRecord_;
}

}  // namespace ntfs
