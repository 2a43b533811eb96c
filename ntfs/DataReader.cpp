/*
 * Delivers one stream of a file to a subclass's write() and hole(). A resident value is copied
 * straight out of its record. A non-resident stream is walked sector by sector through
 * RunlistReader, in chunks no larger than one compression unit. Sparse runs are not read and are
 * announced as holes instead.
 */
#include "ntfs/DataReader.h"

#include <algorithm>
#include <cstring>

#include "main/DebugLog.h"
#include "tree/Recoverer.h"
#include "tree/Unreadable.h"

namespace ntfs {

namespace {

// Stream clusters [first, end) that a sparse run leaves without storage.
struct ClusterRange {
  uint64_t first;
  uint64_t end;
};

// Adjacent sparse runs are merged. For example, runs of sparse 4, sparse 2, data 3 and sparse 1
// clusters give holes [0,6) and [9,10).
std::vector<ClusterRange> holesOf(const std::vector<RunlistEntry>& runlist) {
  std::vector<ClusterRange> holes;
  uint64_t vcn = 0;
  for (const RunlistEntry& entry : runlist) {
    if (entryKind(entry) == RunKind::Sparse) {
      if (!holes.empty() && holes.back().end == vcn) holes.back().end += entry.vcnLength;
      else holes.push_back({vcn, vcn + entry.vcnLength});
    }
    vcn += entry.vcnLength;  // the parser bounds a stream far below 2^64 clusters
  }
  return holes;
}

}  // namespace

BaseDataReader::BaseDataReader(NtfsFileParser& parser)
    : parser_(parser),
      reader_(parser.drive()),
      sectorSize_(parser.drive().sectorSize()),
      unitSectors_(kCompressionUnitClusters * parser.drive().sectorsPerCluster()) {}

bool BaseDataReader::readStream(const StreamDescriptor& stream) {
  if (stream.resident) {
    // An empty value needs no record: a stream that holds nothing may have none.
    if (stream.realSize > 0) {
      // The record is fetched only here, since an empty value may have no record.
      ConstArray record = parser_.cache().record(stream.record);
      write(record.sub(stream.valueOffset, static_cast<uint32_t>(stream.realSize)).data(),
            static_cast<uint32_t>(stream.realSize));
    }
    return true;
  }
  // Resident values (most attribute values) never need the unit buffer.
  unit_.resize(unitSectors_ * sectorSize_);
  reader_.setRunlist(stream.runlist);
  const std::vector<ClusterRange> holes = holesOf(stream.runlist);
  using Wide = unsigned __int128;  // stream sectors and bytes, however large the clusters
  const uint64_t clusterSectors = parser_.drive().sectorsPerCluster();
  auto sectorOf = [&](uint64_t cluster) { return Wide{cluster} * clusterSectors; };
  size_t nextHole = 0;
  bool complete = true;
  uint64_t bytesLeft = stream.realSize;
  uint64_t sector = 0;
  while (bytesLeft > 0) {
    while (nextHole < holes.size() && sectorOf(holes[nextHole].end) <= sector) ++nextHole;
    if (nextHole < holes.size() && sectorOf(holes[nextHole].first) <= sector) {
      // With 512-byte sectors, 8 sectors per cluster and a hole over clusters [2,4), reading from
      // sector 16 with 10000 bytes left gives (32-16)*512 = 8192 hole bytes. The next sector is 32
      // and 1808 bytes are left.
      const auto holeBytes =
          static_cast<uint64_t>(std::min<Wide>(bytesLeft, (sectorOf(holes[nextHole].end) - sector) * sectorSize_));
      hole(holeBytes);
      // The count rounds up, so a hole ending mid-sector at the end of the stream still moves past
      // it.
      sector += (holeBytes + sectorSize_ - 1) / sectorSize_;
      bytesLeft -= holeBytes;
      continue;
    }
    uint64_t chunkBytes = std::min<uint64_t>(bytesLeft, unit_.size());
    // The chunk stops where the next hole begins, so a read never covers sparse clusters.
    if (nextHole < holes.size())
      chunkBytes = static_cast<uint64_t>(
          std::min<Wide>(chunkBytes, (sectorOf(holes[nextHole].first) - sector) * sectorSize_));
    // The final chunk is read as whole sectors, but only chunkBytes reach write().
    const uint64_t chunkSectors = (chunkBytes + sectorSize_ - 1) / sectorSize_;
    if (!reader_.read(sector, chunkSectors, unit_.data())) {
      complete = false;
      // A one-sector chunk has nothing to retry, so it is filled at once.
      if (chunkSectors > 1) {
        // Keep every sector that can be read; only the others get the fill.
        for (uint64_t i = 0; i < chunkSectors; ++i) {
          uint8_t* at = unit_.data() + i * sectorSize_;
          if (!reader_.read(sector + i, 1, at)) tree::fillUnreadable(at, sectorSize_);
        }
      } else {
        tree::fillUnreadable(unit_.data(), chunkSectors * sectorSize_);
      }
    }
    // A chunk is at most one unit buffer, so its length fits in 32 bits.
    write(unit_.data(), static_cast<uint32_t>(chunkBytes));
    sector += chunkSectors;
    bytesLeft -= chunkBytes;
  }
  return complete;
}

void BufferDataReader::write(const uint8_t* bytes, uint32_t length) {
  // The caller must have sized out_ for the whole stream, because each call moves the pointer
  // forward.
  std::memcpy(out_, bytes, length);
  out_ += length;
}

void BufferDataReader::hole(uint64_t length) {
  std::memset(out_, 0, length);
  out_ += length;
}

void RecovererDataReader::write(const uint8_t* bytes, uint32_t length) {
  // With no recoverer attached, the bytes are dropped.
  if (recoverer_) recoverer_->writeData(bytes, length);
}

void RecovererDataReader::hole(uint64_t length) {
  if (recoverer_) recoverer_->writeHole(length);
}

}  // namespace ntfs
