#pragma once
// One file of an NTFS volume at a time: its records (base, extensions through
// ATTRIBUTE_LIST), its streams, whether it is a directory and its $I30 index.
#include <cstdint>
#include <string>
#include <vector>

#include "ntfs/NTFSDrive.h"
#include "ntfs/NtfsFileRecordsCache.h"
#include "ondisk/ntfs/NtfsIndex.h"
#include "ondisk/ntfs/Runlist.h"
#include "tree/Elem.h"

namespace ntfs {

struct StreamDescriptor {
  uint64_t realSize = 0;
  bool resident = true;
  uint64_t record = kNoRecordNumber;  // resident: the record that holds the value
  uint32_t valueOffset = 0;           // resident: the value's offset in that record
  std::vector<RunlistEntry> runlist;  // non-resident
};

// A named DATA stream (an alternate data stream) of the current file.
struct NamedStream {
  std::vector<uint8_t> name;  // UTF-16LE, as stored
  std::string text;           // UTF-8
};

class NtfsFileParser {
 public:
  // Largest attribute value read whole into memory (attribute lists, index roots).
  static constexpr uint64_t kMaxAttributeValue = 100000;
  // Deepest index tree walked; real ones have a handful of levels.
  static constexpr int kMaxIndexDepth = 32;
  static constexpr uint64_t kMaxIndexRecordBytes = 64 * 1024;

  explicit NtfsFileParser(NTFSDrive& drive);

  NTFSDrive& drive() { return drive_; }
  NtfsFileRecordsCache& cache() { return cache_; }

  // Base record n and the extension records its ATTRIBUTE_LIST names.
  bool loadFile(uint64_t n);
  uint64_t currentRecord() const { return current_; }
  bool deleted() const { return deleted_; }
  // A record of the current file was torn (a sector written at another time
  // than the rest): what it holds may be damaged.
  bool torn() const { return !cache_.tornRecords().empty(); }
  // The base record's sequence number, which references to it must carry.
  uint16_t sequenceNumber() const { return cache_.sequenceNumber(current_); }

  bool buildStream(const std::vector<LocatedAttribute>& extents, StreamDescriptor& out);
  bool readStreamOf(uint32_t type, ConstArray name, StreamDescriptor& out);
  // What can still be read of a stream readStreamOf refuses, from whatever
  // records of the file did load: its extents in VCN order up to the first
  // gap or damaged one, their runs up to the first that leaves the volume.
  // False when that is nothing.
  bool salvageStreamOf(uint32_t type, ConstArray name, StreamDescriptor& out);
  // The unnamed DATA stream of the current file (cached per record).
  bool dataStream(StreamDescriptor& out);
  // The current file has no unnamed DATA attribute at all (metafiles such as
  // $Secure keep their contents in indexes and named streams): an empty file,
  // not a damaged one.
  bool lacksDataStream();
  bool readAttributeValue(const std::vector<LocatedAttribute>& extents, std::vector<uint8_t>& out);
  // The named DATA streams of the current file, each once, in load order.
  std::vector<NamedStream> namedDataStreams();

  // The current file has a readable $I30 INDEX_ROOT (cached per record).
  bool isDirectory();
  // Appends the current directory's index entries to node (link kind TO),
  // those read from a torn index record marked TORN. False when the index
  // could not be walked to its end; the entries read before stay.
  bool readDirectory(tree::Node& node);

  // Whether any sector the stream's data lies in is unreadable.
  bool hasUnreadableData(const StreamDescriptor& stream);
  // `length` bytes at `offset` of the stream (both inside it) into out.
  bool readStreamRange(const StreamDescriptor& stream, uint64_t offset, uint32_t length, uint8_t* out);
  // The sector of the volume that holds MFT record n; all ones when none does.
  uint64_t recordLba(uint64_t n) const;

 private:
  struct IndexWalk;
  bool walkIndexNode(IndexWalk& walk, ConstArray node, int depth, bool torn);
  bool readIndexRecord(IndexWalk& walk, uint64_t vcn, std::vector<uint8_t>& record, bool& torn);
  bool addIndexEntry(IndexWalk& walk, const IndexEntry& entry, bool torn);
  bool loadAttributeList(uint64_t n);

  NTFSDrive& drive_;
  NtfsFileRecordsCache cache_;
  RunlistReader streamReader_;
  uint64_t current_ = kNoRecordNumber;
  uint64_t loadedGeneration_ = 0;
  bool deleted_ = false;
  uint64_t dataStreamRecord_ = kNoRecordNumber;
  bool dataStreamOk_ = false;
  StreamDescriptor dataStream_;
  uint64_t indexRootRecord_ = kNoRecordNumber;
  bool indexRootOk_ = false;
  std::vector<uint8_t> indexRoot_;
};

// "$I30" as stored in attribute names.
ConstArray indexName();

}  // namespace ntfs
