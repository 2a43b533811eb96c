#pragma once
// What a scan found, kept by LBA: the hits of every sector test and the
// sectors that could not be read. Results accumulate over several scans; a new
// scan first drops what lies at or after its start.
#include <cstdint>
#include <map>
#include <vector>

#include "ondisk/BootParams.h"
#include "ondisk/FsTypes.h"
#include "ondisk/mbr/PartitionTable.h"
#include "storage/Sector.h"

struct DirectoryRun {
  Lba startLba = 0;
  uint32_t sectors = 0;
  bool isFirst = false;
  bool isFull = false;
  uint32_t dotCluster = 0;
  uint32_t dotDotCluster = 0;
  uint32_t maxCluster = 0;
  bool operator==(const DirectoryRun&) const = default;
};

struct NtfsSystemRecord {
  static constexpr uint64_t kNone = ~0ull;
  enum Which : uint8_t { MFT = 1, MFTMirr = 2, Bitmap = 3 };
  Lba lba = 0;
  uint8_t which = 0;
  uint64_t firstLcn = kNone;
  uint64_t dataSize = kNone;
  bool operator==(const NtfsSystemRecord&) const = default;
};

struct NtfsRecordRun {
  Lba startLba = 0;
  uint16_t recordSectors = 0;
  uint32_t count = 0;
  Lba endLba() const { return startLba + uint64_t{recordSectors} * count; }
  bool operator==(const NtfsRecordRun&) const = default;
};

struct UnreadableRange {
  Lba startLba = 0;
  uint64_t count = 0;
  Lba end() const { return startLba + count; }
  bool operator==(const UnreadableRange&) const = default;
};

// The known unreadable ranges (sorted, joined) and those of the running scan.
class UnreadableSectors {
 public:
  const std::vector<UnreadableRange>& known() const { return known_; }
  void setKnown(std::vector<UnreadableRange> ranges);
  // A sector of the running scan could not be read.
  void addRunning(Lba lba);
  // The running scan ended: its ranges join the known list.
  void finishRunning();
  // Forget everything at or after lba, running ranges included.
  void truncateAt(Lba lba);
  // Whether [lba, lba + count) touches a known unreadable sector.
  bool touches(Lba lba, uint64_t count) const;
  void clear();

 private:
  std::vector<UnreadableRange> known_;
  std::vector<UnreadableRange> running_;
  bool hasOpen_ = false;
  UnreadableRange open_;
};

struct BootSectorHit {
  Lba lba = 0;
  BootParams params;
};

struct FatStartHit {
  Lba lba = 0;
  FatType type = FatType::None;
  bool operator==(const FatStartHit&) const = default;
};

struct ScanResults {
  // MBRs and EBRs, and the header of a sound GPT as a record without slots
  // (one for the table, whichever copy it is read from).
  std::map<Lba, PartitionTableRecord> partitionTables;
  std::map<Lba, BootSectorHit> bootSectors;
  std::map<Lba, FatStartHit> fatStarts;
  std::map<Lba, DirectoryRun> directoryRuns;
  std::map<Lba, NtfsSystemRecord> ntfsSystemRecords;
  std::map<Lba, NtfsRecordRun> ntfsRecordRuns;
  UnreadableSectors unreadable;

  uint64_t ntfsRecordCount() const;
  void clear();
};
