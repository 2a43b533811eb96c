#pragma once
// Runlists of non-resident attributes: decoding the mapping pairs of one or
// more attribute extents into RunlistEntry values that also describe NTFS
// compression units, the check the file parser applies, and their texts.
#include <cstdint>
#include <ostream>
#include <vector>

#include "main/Array.h"

namespace ntfs {

// A compression unit is always 16 clusters.
constexpr uint64_t kCompressionUnitClusters = 16;

struct RunlistEntry {
  uint64_t lcn = 0;         // first cluster; sparse entries carry the running value
  uint64_t vcnLength = 0;   // stream clusters covered
  uint64_t diskLength = 0;  // clusters occupied on the volume

  bool operator==(const RunlistEntry&) const = default;
};

enum class RunKind { Normal, Sparse, ChainElement, ChainEnd, Invalid };
RunKind entryKind(const RunlistEntry& entry);

// One decoded mapping pair.
struct Run {
  uint32_t size = 0;        // bytes: header + length field + offset field
  uint32_t offsetSize = 0;  // 0 = sparse run
  int64_t offset = 0;       // relative to the previous run's first cluster
  uint64_t length = 0;      // clusters
  uint64_t firstCluster = 0;
  bool sparse() const { return offsetSize == 0; }
};

// Decodes the run at the start of `bytes` (all of which may belong to it).
// `base` is the first cluster of the previous non-sparse run; it moves to
// this run's first cluster. A run that would start below cluster 0 fails.
bool decodeRun(ConstArray bytes, uint64_t& base, Run& run);

class RunlistParser {
 public:
  // `compressed`: the attribute is compressed (its flags say so), so sparse
  // runs that do not start on a unit boundary are the unused tail of a
  // compressed unit. In a stream that is only sparse, holes may start at any
  // cluster and are plain sparse entries.
  explicit RunlistParser(bool compressed = true) { reset(compressed); }
  void reset(bool compressed = true);

  // One attribute extent, in VCN order.
  bool parseRunlist(ConstArray bytes);
  bool parseRunlist(const uint8_t* bytes, uint32_t length) { return parseRunlist(ConstArray(bytes, length)); }
  // After the last extent.
  bool finish();

  uint64_t streamClusters() const { return vcn_ + (hasPending_ ? pending_.length : 0); }
  const std::vector<RunlistEntry>& entries() const { return entries_; }

 private:
  bool addRun(const Run& run);
  bool emitPending(bool adding = false);
  bool markChain(uint64_t clusters);

  bool compressed_ = true;
  std::vector<RunlistEntry> entries_;
  uint64_t vcn_ = 0;
  uint64_t base_ = 0;
  uint64_t lcn_ = 0;
  Run pending_;
  bool hasPending_ = false;
  uint64_t lastLength_ = 0;
};

// Every entry inside the volume and the stream long enough for its real size.
bool validateRunlist(const std::vector<RunlistEntry>& entries, uint64_t volumeClusters, uint64_t realSize,
                     uint64_t bytesPerCluster);

// Texts used by log lines and record views: "{1000, 16}", "{0, 32  (sparse)}",
// "{5005, 16 (compressed to 4)}"; a runlist ends with its cluster total.
void runlistEntryText(std::ostream& out, const RunlistEntry& entry);
void runlistText(std::ostream& out, const std::vector<RunlistEntry>& entries);

}  // namespace ntfs
