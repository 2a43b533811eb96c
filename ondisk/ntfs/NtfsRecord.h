#pragma once
// Multi-sector NTFS records ("FILE" and "INDX"): the header check, the update
// sequence fixup and the file record header. Pure functions over caller-owned
// bytes; a failure is a false result plus one debug-log line.
#include <cstdint>

#include "main/Array.h"

namespace ntfs {

constexpr uint32_t kRecordSectorSize = 512;
constexpr uint32_t kMagicFile = 0x454C4946;  // "FILE"
constexpr uint32_t kMagicIndx = 0x58444E49;  // "INDX"
constexpr uint64_t kNoRecordNumber = 0xFFFFFFFFFFFFFFFFull;
// File references keep the record number in their low 48 bits and, above
// them, the sequence number the record had when the reference was made.
constexpr uint64_t kRecordNumberMask = 0x0000FFFFFFFFFFFFull;
constexpr unsigned kSequenceNumberShift = 48;

constexpr uint16_t kFileRecordInUse = 0x1;
constexpr uint16_t kFileRecordDirectory = 0x2;

struct FileRecordHeader {
  bool inUse = false;
  uint64_t baseRecord = 0;        // record number only, sequence bits cleared
  uint32_t bytesInUse = 0;
  uint16_t firstAttribute = 0;
  uint16_t flags = 0;
  uint32_t sectors = 0;           // 512-byte sectors the record spans
  // Raised each time the record is freed, so that references made before
  // tell themselves from references to the file that took the record over.
  uint16_t sequenceNumber = 0;
};

// Magic and update sequence count. On success `sectors` holds the record's
// sector count (update sequence count - 1).
bool checkRecordHeader(ConstArray view, uint32_t magic, uint32_t& sectors);

// Undoes (restore = true, after reading) or redoes (restore = false, before
// writing) the update sequence in place.
bool applyFixup(Array view, bool restore);

// Before the fixup is undone: every sector of the record ends with the update
// sequence number. A sector that does not was written at another time than
// the rest (a torn write) or belongs to something else.
bool fixupMatches(ConstArray view);

bool parseFileRecordHeader(ConstArray view, FileRecordHeader& header);

// The file record test the sector scanner runs on every sector: a valid file
// record header whose whole record lies inside `window` (the bytes from the
// sector to the end of what the scanner holds).
bool testFileRecord(ConstArray window, FileRecordHeader& header);

// The record number stored at offset 44 by the later record format, or
// kNoRecordNumber when the record does not carry one.
uint64_t recordNumberInRecord(ConstArray view);

// An "INDX" record: its VCN.
bool checkIndexRecord(ConstArray view, uint64_t& vcn);

// A parser over one whole record (at least 512 bytes). The logging switch is
// process-wide; the scanner turns it off while it tries every sector.
class NtfsRecordParser {
 public:
  explicit NtfsRecordParser(ConstArray record);
  ConstArray record() const { return record_; }

  static void setLogging(bool on);
  static bool logging();

 protected:
  ConstArray record_;
};

class NtfsFileRecordParser : public NtfsRecordParser {
 public:
  explicit NtfsFileRecordParser(ConstArray record) : NtfsRecordParser(record) {}
  bool parseHeader(FileRecordHeader& header) const { return parseFileRecordHeader(record_, header); }

  static void setLogging(bool on);
  static bool logging();
};

class NtfsIndexRecordParser : public NtfsRecordParser {
 public:
  explicit NtfsIndexRecordParser(ConstArray record) : NtfsRecordParser(record) {}
  bool check(uint64_t& vcn) const { return checkIndexRecord(record_, vcn); }
};

// Turns both record logging switches off for its lifetime and restores them.
class RecordLoggingOff {
 public:
  RecordLoggingOff();
  ~RecordLoggingOff();
  RecordLoggingOff(const RecordLoggingOff&) = delete;
  RecordLoggingOff& operator=(const RecordLoggingOff&) = delete;

 private:
  bool record_;
  bool fileRecord_;
};

}  // namespace ntfs
