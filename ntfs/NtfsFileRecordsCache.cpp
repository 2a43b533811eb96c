#include "ntfs/NtfsFileRecordsCache.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "main/DebugLog.h"
#include "main/Errors.h"
#include "ondisk/ntfs/NtfsRecord.h"

namespace ntfs {

NtfsFileRecordsCache::NtfsFileRecordsCache(NTFSDrive& drive)
    : drive_(drive), reader_(drive), recordBytes_(drive.recordBytes()) {
  buffer_.reserve(10 * recordBytes_);
}

void NtfsFileRecordsCache::setMftRunlist(std::vector<RunlistEntry> entries) {
  reader_.setRunlist(std::move(entries));
  windowCount_ = 0;
  clear();
}

bool NtfsFileRecordsCache::readRecord(uint64_t n, uint8_t* out) {
  const uint64_t recordSectors = drive_.recordSectors();
  if (n - windowFirst_ < windowCount_) {
    std::memcpy(out, window_.data() + (n - windowFirst_) * recordBytes_, recordBytes_);
    return true;
  }
  uint64_t first = 0;
  if (__builtin_mul_overflow(n, recordSectors, &first)) return false;
  // A window that runs past the $MFT or into an unreadable sector is not
  // kept; the record alone is read instead.
  window_.resize(kWindowRecords * recordBytes_);
  if (n <= ~uint64_t{0} / recordSectors - kWindowRecords &&
      reader_.read(first, kWindowRecords * recordSectors, window_.data())) {
    windowFirst_ = n;
    windowCount_ = kWindowRecords;
    std::memcpy(out, window_.data(), recordBytes_);
    return true;
  }
  windowCount_ = 0;
  return reader_.read(first, recordSectors, out);
}

uint64_t NtfsFileRecordsCache::recordCount() const {
  uint64_t clusters = 0;
  for (const RunlistEntry& entry : reader_.runlist()) {
    if (__builtin_add_overflow(clusters, entry.vcnLength, &clusters)) clusters = ~uint64_t{0};
  }
  const uint64_t perCluster = drive_.sectorsPerCluster();
  const uint64_t recordSectors = drive_.recordSectors();
  // Every record takes its sectors of the volume: a runlist that claims more
  // (a hostile gap, a loop) would only make the processed bitmap huge.
  // Nor more than the Source holds: a boot sector may claim any volume size.
  const uint64_t volumeRecords =
      std::min(drive_.params().totalSectors, drive_.driver()->sectorCount()) / recordSectors;
  const uint64_t claimed = clusters > volumeRecords ? volumeRecords : clusters * perCluster / recordSectors;
  return std::min(claimed, volumeRecords);
}

void NtfsFileRecordsCache::clear() {
  ++generation_;
  buffer_.clear();
  loaded_.clear();
  torn_.clear();
  attributes_.clear();
}

bool NtfsFileRecordsCache::isLoaded(uint64_t n) const {
  return std::find(loaded_.begin(), loaded_.end(), n) != loaded_.end();
}

ConstArray NtfsFileRecordsCache::record(uint64_t n) const {
  auto it = std::find(loaded_.begin(), loaded_.end(), n);
  if (it == loaded_.end()) throw InternalError("NtfsFileRecordsCache(142)");
  const size_t index = static_cast<size_t>(it - loaded_.begin());
  return ConstArray(buffer_.data() + index * recordBytes_, static_cast<uint32_t>(recordBytes_));
}

bool NtfsFileRecordsCache::readRaw(uint64_t n, std::vector<uint8_t>& bytes) {
  const uint64_t recordSectors = drive_.recordSectors();
  bytes.assign(recordBytes_, 0);
  uint64_t first = 0;
  if (__builtin_mul_overflow(n, recordSectors, &first)) return false;
  return reader_.read(first, recordSectors, bytes.data());
}

bool NtfsFileRecordsCache::load(uint64_t n, uint64_t base, bool& deleted) {
  if (loaded_.size() >= kMaxRecordsPerFile) {
    DebugLog() << "NtfsFileRecordsCache(58): " << n << '\n';
    return false;
  }
  const size_t at = buffer_.size();
  buffer_.resize(at + recordBytes_);
  auto drop = [&] { buffer_.resize(at); };
  if (!readRecord(n, buffer_.data() + at)) {
    DebugLog() << "NtfsFileRecordsCache(96): " << n << '\n' << "NtfsFileRecordsCache(63)" << '\n';
    drop();
    return false;
  }
  Array bytes(buffer_.data() + at, static_cast<uint32_t>(recordBytes_));
  FileRecordHeader header;
  // The record must be exactly the size the volume gives its records.
  if (!parseFileRecordHeader(bytes, header) || uint64_t{header.sectors} * kRecordSectorSize != recordBytes_) {
    DebugLog() << "NtfsFileRecordsCache(67)" << '\n';
    drop();
    return false;
  }
  if (header.baseRecord != base) {
    DebugLog() << "NtfsFileRecordsCache(70): " << header.baseRecord << '\n';
    drop();
    return false;
  }
  // A sector written at another time than the rest: the record is still
  // what the volume holds of the file, so it is used and the file's entry
  // says that it may be damaged.
  const bool torn = !fixupMatches(bytes);
  if (torn) DebugLog() << "NtfsFileRecordsCache(73): " << "torn record " << n << '\n';
  if (!applyFixup(bytes, true)) {
    DebugLog() << "NtfsFileRecordsCache(75)" << '\n';
    drop();
    return false;
  }
  loaded_.push_back(n);
  if (torn) torn_.push_back(n);
  const bool walked = walkAttributes(bytes, header, [&](const AttributeHeader& attribute) {
    attributes_.push_back(LocatedAttribute{attribute, n});
    return true;
  });
  if (!walked) {
    DebugLog() << "NtfsFileRecordsCache(83)" << '\n';
    return false;
  }
  deleted = !header.inUse;
  return true;
}

uint16_t NtfsFileRecordsCache::sequenceNumber(uint64_t n) const {
  FileRecordHeader header;
  return parseFileRecordHeader(record(n), header) ? header.sequenceNumber : 0;
}

ConstArray NtfsFileRecordsCache::nameOf(const LocatedAttribute& attribute) const {
  return attributeName(record(attribute.record), attribute.header);
}

void NtfsFileRecordsCache::findAttributes(std::vector<LocatedAttribute>& out, uint32_t type, ConstArray name,
                                          size_t first) const {
  for (size_t i = first; i < attributes_.size(); ++i) {
    const LocatedAttribute& attribute = attributes_[i];
    if (attribute.header.type != type || 2u * attribute.header.nameLength != name.size()) continue;
    if (name.size() != 0 && std::memcmp(nameOf(attribute).data(), name.data(), name.size()) != 0) continue;
    out.push_back(attribute);
  }
}

}  // namespace ntfs
