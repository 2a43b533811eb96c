/*
 * Decodes the mapping pairs of attribute extents into RunlistEntry values, checks them against the
 * volume and formats them. parseRunlist decodes each pair with decodeRun and hands it to addRun,
 * which grows one pending run while runs continue each other; emitPending turns that run into
 * entries. In a compressed stream, a sparse run that starts inside a 16-cluster unit makes
 * markChain turn the disk entries before it into that unit's chain. Call reset (or construct),
 * then parseRunlist for each extent in VCN order, then finish.
 */
#include "ondisk/ntfs/Runlist.h"

#include <limits>

#include "main/DebugLog.h"
#include "main/Intl.h"

namespace ntfs {

namespace {

constexpr uint32_t kMaxFieldSize = 8;
// No volume comes near this many clusters; keeping every sum below it means
// the stream arithmetic here and in the reader cannot wrap.
constexpr uint64_t kMaxStreamClusters = uint64_t{1} << 62;

void fail(const char* text) { DebugLog() << text << '\n'; }

}  // namespace

// Normal has equal nonzero lengths, Sparse has no disk clusters, a ChainElement has no stream
// clusters, and a ChainEnd is a whole unit stored in fewer than 16 clusters; anything else, such
// as both lengths zero, is Invalid.
RunKind entryKind(const RunlistEntry& entry) {
  if (entry.vcnLength == entry.diskLength && entry.diskLength > 0) return RunKind::Normal;
  if (entry.diskLength == 0 && entry.vcnLength > 0) return RunKind::Sparse;
  if (entry.vcnLength == 0 && entry.diskLength > 0) return RunKind::ChainElement;
  if (entry.vcnLength == kCompressionUnitClusters && entry.diskLength > 0 &&
      entry.diskLength < kCompressionUnitClusters)
    return RunKind::ChainEnd;
  return RunKind::Invalid;
}

bool decodeRun(ConstArray bytes, uint64_t& base, Run& run) {
  run = Run{};
  if (bytes.size() == 0) {
    fail("RunlistParser(88)");
    return false;
  }
  // Low nibble: bytes of the length field; high nibble: bytes of the offset field. Example 0x21
  // 0x10 0x00 0x04: a 1-byte length, a 2-byte offset, size 4.
  uint8_t header = bytes.u8(0);
  uint32_t lengthSize = header & 0xF;
  uint32_t offsetSize = header >> 4;
  uint32_t size = 1 + lengthSize + offsetSize;
  if (size > bytes.size()) {
    fail("RunlistParser(88)");
    return false;
  }
  if (lengthSize > kMaxFieldSize || offsetSize > kMaxFieldSize) {
    fail("RunlistParser(90)");
    return false;
  }
  uint64_t length = 0;
  // The field is little-endian, so the loop starts at its last byte; the example gives 16
  // clusters.
  for (uint32_t i = lengthSize; i > 0; --i) length = (length << 8) | bytes.u8(i);
  if (length == 0) {
    fail("RunlistParser(99)");
    return false;
  }
  run.size = size;
  run.offsetSize = offsetSize;
  run.length = length;
  if (offsetSize == 0) return true;

  uint64_t raw = 0;
  for (uint32_t i = offsetSize; i > 0; --i) raw = (raw << 8) | bytes.u8(lengthSize + i);
  // A field shorter than 8 bytes is sign-extended from its top bit: 0xFF 0xFF gives -1, one
  // cluster before the previous run, while the example's 0x00 0x04 gives 1024.
  if (offsetSize < kMaxFieldSize && (raw >> (8 * offsetSize - 1)) & 1) raw |= ~uint64_t{0} << (8 * offsetSize);
  run.offset = static_cast<int64_t>(raw);
  // A jump below cluster 0 (or past the largest signed cluster) is damage;
  // wrapping around would point the stream at unrelated clusters.
  int64_t first = 0;
  if (base > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
      __builtin_add_overflow(static_cast<int64_t>(base), run.offset, &first) || first < 0)
    return false;
  run.firstCluster = static_cast<uint64_t>(first);
  base = run.firstCluster;
  return true;
}

void RunlistParser::reset(bool compressed) {
  compressed_ = compressed;
  entries_.clear();
  vcn_ = 0;
  base_ = 0;
  lcn_ = 0;
  pending_ = Run{};
  hasPending_ = false;
  lastLength_ = 0;
}

bool RunlistParser::parseRunlist(ConstArray bytes) {
  // Offsets restart at cluster 0 in each extent, and sparse entries carry lcn 0 until the extent's
  // first normal run is emitted.
  base_ = 0;
  lcn_ = 0;
  uint32_t position = 0;
  for (;;) {
    if (position >= bytes.size()) {
      fail("RunlistParser(30)");
      return false;
    }
    if (bytes.u8(position) == 0) {
      // A pending sparse run stays: it may go on in the next extent.
      if (hasPending_ && !pending_.sparse()) return emitPending();
      return true;
    }
    Run run;
    if (!decodeRun(bytes.sub(position), base_, run)) {
      fail("RunlistParser(35)");
      return false;
    }
    if (!addRun(run)) {
      fail("RunlistParser(41)");
      return false;
    }
    position += run.size;
  }
}

bool RunlistParser::finish() {
  if (hasPending_ && !emitPending()) {
    fail("RunlistParser(75)");
    return false;
  }
  return true;
}

bool RunlistParser::addRun(const Run& run) {
  // Caps the stream, pending run included, below kMaxStreamClusters; written as a subtraction, the
  // check itself cannot wrap.
  if (run.length > kMaxStreamClusters - streamClusters()) return false;
  if (!hasPending_) {
    pending_ = run;
    hasPending_ = true;
  } else if ((pending_.sparse() && run.sparse()) ||
             (!pending_.sparse() && !run.sparse() && run.offset == static_cast<int64_t>(lastLength_))) {
    // Sparse runs always merge; normal runs merge when the offset equals the previous run's
    // length, so the run starts right after it: pending {1000, 16} and a run with offset 16 and
    // length 4 become {1000, 20}.
    pending_.length += run.length;
  } else {
    if (!emitPending(true)) {
      fail("RunlistParser(216)");
      return false;
    }
    pending_ = run;
    hasPending_ = true;
  }
  lastLength_ = run.length;
  return true;
}

bool RunlistParser::emitPending(bool adding) {
  const uint64_t length = pending_.length;
  if (!pending_.sparse()) {
    entries_.push_back({pending_.firstCluster, length, length});
    lcn_ = pending_.firstCluster;
  } else {
    uint64_t rest = length;
    // Clusters of the current unit already filled by earlier runs: vcn_ 36 gives 4.
    uint64_t used = vcn_ % kCompressionUnitClusters;
    if (compressed_ && used != 0) {
      // The run starts with the unused tail of a compressed unit: the unit's
      // data are the disk clusters emitted just before it.
      uint64_t tail = kCompressionUnitClusters - used;
      if (length < tail) {
        fail("RunlistParser(126)");
        if (adding) fail("RunlistParser(230)");
        return false;
      }
      if (!markChain(used)) {
        fail("RunlistParser(128)");
        if (adding) fail("RunlistParser(230)");
        return false;
      }
      // Only clusters past the unit are a real hole. Example: normal {5000, 4} at vcn 32, then
      // sparse 12: tail 12, markChain(4) makes {5000, 16, 4}, and no sparse entry follows.
      rest = length - tail;
    }
    if (rest != 0) entries_.push_back({lcn_, rest, 0});
  }
  vcn_ += length;
  hasPending_ = false;
  return true;
}

// Walks back from the last entry until `clusters` disk clusters are covered, making each entry a
// chain element; each must be Normal, so a unit never spans a hole or another unit.
bool RunlistParser::markChain(uint64_t clusters) {
  uint64_t needed = clusters;
  size_t index = entries_.size();
  for (;;) {
    if (index == 0) {
      fail("RunlistParser(177)");
      return false;
    }
    RunlistEntry& entry = entries_[--index];
    if (entryKind(entry) != RunKind::Normal) {
      fail("RunlistParser(170)");
      return false;
    }
    entry.vcnLength = 0;
    if (entry.diskLength >= needed) break;
    needed -= entry.diskLength;
  }
  RunlistEntry& first = entries_[index];
  if (first.diskLength > needed) {
    // The entry also holds clusters before this unit: they stay a normal run.
    uint64_t keep = first.diskLength - needed;
    // Example: [{1000, 20, 20}] with 4 clusters becomes [{1000, 16, 16}, {1016, 0, 4}], and the
    // last entry then becomes {1016, 16, 4}.
    RunlistEntry chain{first.lcn + keep, 0, needed};
    first = {first.lcn, keep, keep};
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index) + 1, chain);
  }
  // The last piece takes the unit's 16 stream clusters and becomes the ChainEnd; two 2-cluster
  // entries give {1000, 0, 2}, {3000, 16, 2}.
  entries_.back().vcnLength = kCompressionUnitClusters;
  return true;
}

bool validateRunlist(const std::vector<RunlistEntry>& entries, uint64_t volumeClusters, uint64_t realSize,
                     uint64_t bytesPerCluster) {
  uint64_t streamClusters = 0;
  for (const RunlistEntry& entry : entries) {
    // Compares against volumeClusters - diskLength, so lcn + diskLength is never computed and
    // cannot wrap.
    if (entry.diskLength > volumeClusters || entry.lcn > volumeClusters - entry.diskLength) {
      DebugLog() << "NtfsFileParser(240): " << "Invalid Runlist: ";
      runlistText(DebugLog(), entries);
      DebugLog() << ", r: ";
      runlistEntryText(DebugLog(), entry);
      DebugLog() << ", DATA_CLUSTERS: " << volumeClusters << '\n';
      DebugLog() << "NtfsFileParser(241)\n";
      return false;
    }
    streamClusters += entry.vcnLength;
    // Saturates at all ones instead of wrapping to a small total.
    if (streamClusters < entry.vcnLength) streamClusters = ~uint64_t{0};
  }
  // 128-bit product: a long stream times a large cluster must not wrap below the size.
  unsigned __int128 streamBytes = static_cast<unsigned __int128>(streamClusters) * bytesPerCluster;
  if (streamBytes < realSize) {
    DebugLog() << "NtfsFileParser(247)\n";
    return false;
  }
  return true;
}

void runlistEntryText(std::ostream& out, const RunlistEntry& entry) {
  out << '{' << entry.lcn << ", " << entry.vcnLength;
  if (entry.vcnLength == entry.diskLength && entry.diskLength > 0) {
    out << '}';
  } else if (entry.diskLength == 0) {
    out << "  (" << _("sparse") << ")}";
  } else if (entry.vcnLength == 0) {
    out << " (" << _("compressed chain") << ' ' << entry.diskLength << ")}";
  } else if (entry.vcnLength > entry.diskLength) {
    out << " (" << _("compressed to") << ' ' << entry.diskLength << ")}";
  } else {
    out << ", " << entry.diskLength << " (" << _("invalid") << ")}";
  }
}

void runlistText(std::ostream& out, const std::vector<RunlistEntry>& entries) {
  uint64_t clusters = 0;
  for (const RunlistEntry& entry : entries) {
    runlistEntryText(out, entry);
    out << ' ';
    clusters += entry.vcnLength;
  }
  out << clusters << ' ' << ngettext_tvx("cluster", "clusters", static_cast<uint32_t>(clusters));
}

}  // namespace ntfs
