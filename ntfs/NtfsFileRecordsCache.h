#pragma once
// The working set of one file: its base record and extension records read
// from the $MFT stream one after another into one buffer, with every
// attribute they hold located.
#include <cstdint>
#include <vector>

#include "main/Array.h"
#include "ntfs/NTFSDrive.h"
#include "ondisk/ntfs/NtfsAttribute.h"
#include "ondisk/ntfs/RunlistReader.h"

namespace ntfs {

struct LocatedAttribute {
  AttributeHeader header;
  uint64_t record = 0;
};

class NtfsFileRecordsCache {
 public:
  // Records a file may spread over; more is damage, not a file.
  static constexpr size_t kMaxRecordsPerFile = 512;

  explicit NtfsFileRecordsCache(NTFSDrive& drive);

  void setMftRunlist(std::vector<RunlistEntry> entries);
  const std::vector<RunlistEntry>& mftRunlist() const { return reader_.runlist(); }
  // MFT records the runlist covers, never more than the volume can hold.
  uint64_t recordCount() const;

  // Forgets the loaded records and attributes; the buffer stays.
  void clear();
  // Changes whenever the loaded records are forgotten.
  uint64_t generation() const { return generation_; }
  // Reads record n, which must name `base` as its base record (0 for a base
  // record itself), and locates its attributes. deleted: not in use.
  bool load(uint64_t n, uint64_t base, bool& deleted);
  bool isLoaded(uint64_t n) const;
  // The loaded record n (its whole size); throws InternalError
  // "NtfsFileRecordsCache(142)" when n is not loaded.
  ConstArray record(uint64_t n) const;

  const std::vector<uint64_t>& loadedRecords() const { return loaded_; }
  // The loaded records with a sector that does not end with the update
  // sequence number (torn writes); they are loaded all the same.
  const std::vector<uint64_t>& tornRecords() const { return torn_; }
  // The sequence number in the header of the loaded record n.
  uint16_t sequenceNumber(uint64_t n) const;
  const std::vector<LocatedAttribute>& attributes() const { return attributes_; }
  // Appends, in load order from `first`, the attributes of `type` whose name
  // (UTF-16LE bytes; empty for unnamed) is `name`.
  void findAttributes(std::vector<LocatedAttribute>& out, uint32_t type, ConstArray name, size_t first = 0) const;
  ConstArray nameOf(const LocatedAttribute& attribute) const;

  // The raw sectors of record n as they lie on the volume, without any check.
  bool readRaw(uint64_t n, std::vector<uint8_t>& bytes);
  // Records read ahead at once: walking the MFT in order, as building the tree
  // does, is then one read per window rather than one per record.
  static constexpr uint64_t kWindowRecords = 64;
  RunlistReader& reader() { return reader_; }
  NTFSDrive& drive() { return drive_; }

 private:
  NTFSDrive& drive_;
  RunlistReader reader_;
  uint64_t recordBytes_;
  std::vector<uint8_t> buffer_;
  std::vector<uint64_t> loaded_;
  std::vector<uint64_t> torn_;
  std::vector<LocatedAttribute> attributes_;
  uint64_t generation_ = 0;
  std::vector<uint8_t> window_;
  uint64_t windowFirst_ = 0;
  uint64_t windowCount_ = 0;

  bool readRecord(uint64_t n, uint8_t* out);
};

}  // namespace ntfs
