#include "ntfs/DataReader.h"

#include <algorithm>
#include <cstring>

#include "main/DebugLog.h"
#include "tree/Recoverer.h"
#include "tree/Unreadable.h"

namespace ntfs {

BaseDataReader::BaseDataReader(NtfsFileParser& parser)
    : parser_(parser),
      reader_(parser.drive()),
      sectorSize_(parser.drive().sectorSize()),
      unitSectors_(kCompressionUnitClusters * parser.drive().sectorsPerCluster()) {}

bool BaseDataReader::readStream(const StreamDescriptor& stream) {
  if (stream.resident) {
    ConstArray record = parser_.cache().record(stream.record);
    if (stream.realSize > 0)
      write(record.sub(stream.valueOffset, static_cast<uint32_t>(stream.realSize)).data(),
            static_cast<uint32_t>(stream.realSize));
    return true;
  }
  // Resident values (most attribute values) never need the unit buffer.
  unit_.resize(unitSectors_ * sectorSize_);
  reader_.setRunlist(stream.runlist);
  bool complete = true;
  uint64_t bytesLeft = stream.realSize;
  uint64_t sector = 0;
  while (bytesLeft > 0) {
    const uint64_t chunkBytes = std::min<uint64_t>(bytesLeft, unit_.size());
    const uint64_t chunkSectors = (chunkBytes + sectorSize_ - 1) / sectorSize_;
    if (!reader_.read(sector, chunkSectors, unit_.data())) {
      complete = false;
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
    write(unit_.data(), static_cast<uint32_t>(chunkBytes));
    sector += chunkSectors;
    bytesLeft -= chunkBytes;
  }
  return complete;
}

void BufferDataReader::write(const uint8_t* bytes, uint32_t length) {
  std::memcpy(out_, bytes, length);
  out_ += length;
}

void RecovererDataReader::write(const uint8_t* bytes, uint32_t length) {
  if (recoverer_) recoverer_->writeData(bytes, length);
}

}  // namespace ntfs
