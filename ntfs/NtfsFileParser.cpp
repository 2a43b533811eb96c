// Records and streams of one file.
#include "ntfs/NtfsFileParser.h"

#include <algorithm>
#include <cstring>

#include "main/DebugLog.h"
#include "ntfs/DataReader.h"
#include "ondisk/ntfs/AttributeList.h"
#include "ondisk/ntfs/NtfsFileName.h"

namespace ntfs {

namespace {
const uint8_t kI30[] = {'$', 0, 'I', 0, '3', 0, '0', 0};
}  // namespace

ConstArray indexName() { return ConstArray(kI30, sizeof kI30); }

NtfsFileParser::NtfsFileParser(NTFSDrive& drive) : drive_(drive), cache_(drive), streamReader_(drive) {}

// Missing ATTRIBUTE_LIST means the base record holds every attribute, so that is success.
// Otherwise the list's value is read, resident or not, and each record it names is loaded as an
// extension of n. Records that fail to load before the return stay in the cache.
bool NtfsFileParser::loadAttributeList(uint64_t n) {
  std::vector<LocatedAttribute> lists;
  cache_.findAttributes(lists, kAttrAttributeList, ConstArray(nullptr, 0));
  if (lists.empty()) return true;
  std::vector<uint8_t> value;
  if (!readAttributeValue(lists, value)) {
    DebugLog() << "NtfsFileParser(106): " << n << '\n';
    return false;
  }
  std::vector<AttributeListEntry> entries;
  if (!parseAttributeList(ConstArray(value.data(), static_cast<uint32_t>(value.size())), entries)) {
    DebugLog() << "NtfsFileParser(113): " << n << '\n';
    return false;
  }
  for (const AttributeListEntry& entry : entries) {
    // Entries naming the base record itself, or a record already listed, are skipped, so each
    // record is loaded at most once.
    if (cache_.isLoaded(entry.recordNumber)) continue;
    bool ignored = false;
    // An extension record must name n as its base. Its in-use flag is ignored, since deleted_
    // comes from the base record alone.
    if (!cache_.load(entry.recordNumber, n, ignored)) {
      DebugLog() << "NtfsFileParser(127): " << entry.recordNumber << '\n';
      return false;
    }
  }
  return true;
}

bool NtfsFileParser::loadFile(uint64_t n) {
  // Size, data and viewing of one file in a row parse its records once.
  if (n == current_ && n != kNoRecordNumber && cache_.generation() == loadedGeneration_) return true;
  cache_.clear();
  current_ = kNoRecordNumber;
  // Resetting these forces dataStream and isDirectory to recompute for the new file, even when it
  // gets the same record number as before.
  dataStreamRecord_ = kNoRecordNumber;
  indexRootRecord_ = kNoRecordNumber;
  bool deleted = false;
  if (!cache_.load(n, 0, deleted)) {
    DebugLog() << "NtfsFileParser(90): " << n << '\n';
    return false;
  }
  current_ = n;
  deleted_ = deleted;
  if (!loadAttributeList(n)) {
    // Without this reset, the next loadFile(n) could return early on a half-loaded file. The
    // records that did load stay cached for salvage.
    current_ = kNoRecordNumber;
    return false;
  }
  loadedGeneration_ = cache_.generation();
  return true;
}

// A resident stream must be a single extent. Non-resident extents must follow one another: each
// startVcn must equal the clusters parsed so far. For example, a first extent at VCN 0 covering
// 100 clusters must be followed by one starting at VCN 100. The size comes from the first extent
// only.
bool NtfsFileParser::buildStream(const std::vector<LocatedAttribute>& extents, StreamDescriptor& out) {
  out = StreamDescriptor{};
  if (extents.empty()) {
    DebugLog() << "NtfsFileParser(171)" << '\n';
    return false;
  }
  const LocatedAttribute& first = extents.front();
  if (first.header.resident) {
    if (extents.size() != 1) {
      DebugLog() << "NtfsFileParser(175)" << '\n';
      return false;
    }
    ResidentValue value;
    if (!residentValue(cache_.record(first.record), first.header, value)) {
      DebugLog() << "NtfsFileParser(179)" << '\n';
      return false;
    }
    out.realSize = value.length;
    out.resident = true;
    out.record = first.record;
    out.valueOffset = value.offset;
    return true;
  }
  // Whether the stream is compressed is taken from the first extent and applied to all of them.
  RunlistParser parser(first.header.isCompressed());
  for (size_t i = 0; i < extents.size(); ++i) {
    const LocatedAttribute& extent = extents[i];
    if (i > 0 && extent.header.resident) {
      DebugLog() << "NtfsFileParser(207)" << '\n';
      return false;
    }
    if (extent.header.startVcn != parser.streamClusters()) {
      DebugLog() << "NtfsFileParser(209)" << '\n';
      return false;
    }
    ConstArray record = cache_.record(extent.record);
    NonResidentInfo info;
    if (!nonResidentInfo(record, extent.header, info)) {
      DebugLog() << "NtfsFileParser(214)" << '\n';
      return false;
    }
    if (i == 0) out.realSize = info.realSize;
    if (!parser.parseRunlist(record.sub(info.runlistOffset, info.runlistLength))) {
      DebugLog() << "NtfsFileParser(223)" << '\n';
      return false;
    }
  }
  if (!parser.finish()) {
    DebugLog() << "NtfsFileParser(231)" << '\n';
    return false;
  }
  if (!validateRunlist(parser.entries(), drive_.clusters(), out.realSize, drive_.clusterBytes())) return false;
  out.resident = false;
  out.runlist = parser.entries();
  return true;
}

// The sort is stable, so two extents with the same startVcn keep load order. The second of them
// then fails buildStream's contiguity check.
bool NtfsFileParser::readStreamOf(uint32_t type, ConstArray name, StreamDescriptor& out) {
  std::vector<LocatedAttribute> extents;
  cache_.findAttributes(extents, type, name);
  // Extension records may come in any order; the stream is put together by VCN.
  std::stable_sort(extents.begin(), extents.end(), [](const LocatedAttribute& a, const LocatedAttribute& b) {
    return a.header.startVcn < b.header.startVcn;
  });
  return buildStream(extents, out);
}

// Unlike readStreamOf, this stops at the first bad extent or run instead of failing. It ignores
// finish(), and it shrinks the size to what the kept runs cover.
bool NtfsFileParser::salvageStreamOf(uint32_t type, ConstArray name, StreamDescriptor& out) {
  out = StreamDescriptor{};
  std::vector<LocatedAttribute> extents;
  cache_.findAttributes(extents, type, name);
  std::stable_sort(extents.begin(), extents.end(), [](const LocatedAttribute& a, const LocatedAttribute& b) {
    return a.header.startVcn < b.header.startVcn;
  });
  if (extents.empty() || extents.front().header.resident || extents.front().header.startVcn != 0) return false;
  RunlistParser parser(extents.front().header.isCompressed());
  for (const LocatedAttribute& extent : extents) {
    if (extent.header.resident || extent.header.startVcn != parser.streamClusters()) break;
    ConstArray record = cache_.record(extent.record);
    NonResidentInfo info;
    if (!nonResidentInfo(record, extent.header, info)) break;
    // The size is taken from the first extent that reports a nonzero one.
    if (out.realSize == 0) out.realSize = info.realSize;
    if (!parser.parseRunlist(record.sub(info.runlistOffset, info.runlistLength))) break;
  }
  parser.finish();
  const uint64_t volumeClusters = drive_.clusters();
  uint64_t clusters = 0;
  for (const RunlistEntry& entry : parser.entries()) {
    // The test is written as a subtraction so that lcn + diskLength cannot overflow. Runs from the
    // first one that ends beyond the volume onward are dropped.
    if (entry.diskLength > volumeClusters || entry.lcn > volumeClusters - entry.diskLength) break;
    out.runlist.push_back(entry);
    clusters += entry.vcnLength;
  }
  // Example: 20 kept clusters of 4096 bytes cover 81920 bytes, so a claimed realSize of 200000
  // becomes 81920. The product is 128-bit so it cannot wrap.
  const unsigned __int128 covered = static_cast<unsigned __int128>(clusters) * drive_.clusterBytes();
  if (covered < out.realSize) out.realSize = static_cast<uint64_t>(covered);
  out.resident = false;
  return out.realSize > 0;
}

// The result is cached per current_, including failure. With no current file, the cache is never
// trusted.
bool NtfsFileParser::dataStream(StreamDescriptor& out) {
  if (dataStreamRecord_ != current_ || current_ == kNoRecordNumber) {
    dataStreamRecord_ = current_;
    dataStreamOk_ = readStreamOf(kAttrData, ConstArray(nullptr, 0), dataStream_);
    if (!dataStreamOk_) DebugLog() << "NtfsFileParser(785)" << '\n';
  }
  out = dataStream_;
  return dataStreamOk_;
}

// This separates "no unnamed DATA attribute at all" from one whose extents fail to build.
bool NtfsFileParser::lacksDataStream() {
  std::vector<LocatedAttribute> extents;
  cache_.findAttributes(extents, kAttrData, ConstArray(nullptr, 0));
  return extents.empty();
}

bool NtfsFileParser::readAttributeValue(const std::vector<LocatedAttribute>& extents, std::vector<uint8_t>& out) {
  out.clear();
  StreamDescriptor stream;
  if (!buildStream(extents, stream)) {
    DebugLog() << "NtfsFileParser(266)" << '\n';
    return false;
  }
  // The limit of 100000 bytes is checked before resize, so a damaged size cannot force a huge
  // allocation. On a later failure, out may be left sized and partly filled.
  if (stream.realSize > kMaxAttributeValue) {
    DebugLog() << "NtfsFileParser(268)" << '\n';
    return false;
  }
  out.resize(stream.realSize);
  BufferDataReader reader(*this, out.data());
  if (!reader.readStream(stream)) {
    DebugLog() << "NtfsFileParser(272)" << '\n';
    return false;
  }
  return true;
}

// A stream that spans several records has one attribute per extent, so names are compared as raw
// UTF-16LE bytes and kept once. The result's order is first appearance in the loaded attributes.
// NTFSMapImpl uses stream number k as index k-1 into it.
std::vector<NamedStream> NtfsFileParser::namedDataStreams() {
  std::vector<NamedStream> streams;
  for (const LocatedAttribute& attribute : cache_.attributes()) {
    if (attribute.header.type != kAttrData || attribute.header.nameLength == 0) continue;
    ConstArray name = cache_.nameOf(attribute);
    std::vector<uint8_t> bytes(name.data(), name.data() + name.size());
    bool known = std::any_of(streams.begin(), streams.end(), [&](const NamedStream& s) { return s.name == bytes; });
    if (!known) streams.push_back(NamedStream{std::move(bytes), utf16leToUtf8(name)});
  }
  return streams;
}

bool NtfsFileParser::isDirectory() {
  // A missing root caches false as well. indexRoot_ keeps the value for readDirectory.
  if (indexRootRecord_ == current_ && current_ != kNoRecordNumber) return indexRootOk_;
  indexRootRecord_ = current_;
  indexRootOk_ = false;
  std::vector<LocatedAttribute> roots;
  cache_.findAttributes(roots, kAttrIndexRoot, indexName());
  if (roots.empty()) return false;
  if (!readAttributeValue(roots, indexRoot_)) {
    DebugLog() << "NtfsFileParser(853)" << '\n';
    return false;
  }
  indexRootOk_ = true;
  return true;
}

bool NtfsFileParser::hasUnreadableData(const StreamDescriptor& stream) {
  if (drive_.unreadable().empty()) return false;
  const uint64_t sectorSize = drive_.sectorSize();
  // For a resident value, the sectors checked are those of its record that the value spans.
  // Example: valueOffset 600, realSize 100 and 512-byte sectors give one sector at lba+1.
  if (stream.resident) {
    const uint64_t lba = recordLba(stream.record);
    if (lba == NTFSDrive::kNoLba || stream.realSize == 0) return false;
    const uint64_t firstSector = stream.valueOffset / sectorSize;
    const uint64_t lastSector = (stream.valueOffset + stream.realSize - 1) / sectorSize;
    return drive_.hasUnreadable(lba + firstSector, lastSector - firstSector + 1);
  }
  const uint64_t perCluster = drive_.sectorsPerCluster();
  // This is the size in sectors, rounded up: 5000 bytes in 512-byte sectors is 10.
  uint64_t remaining = stream.realSize / sectorSize + (stream.realSize % sectorSize ? 1 : 0);
  for (const RunlistEntry& entry : stream.runlist) {
    if (remaining == 0) break;
    const RunKind kind = entryKind(entry);
    // Normal runs are checked only up to the sectors the size still needs. Chain runs are checked
    // over their whole disk length. Other kinds check nothing but still use up their VCN length.
    if (kind == RunKind::Normal) {
      const uint64_t sectors = std::min(remaining, entry.diskLength * perCluster);
      if (drive_.hasUnreadable(drive_.clusterToLba(entry.lcn), sectors)) return true;
    } else if (kind == RunKind::ChainElement || kind == RunKind::ChainEnd) {
      if (drive_.hasUnreadable(drive_.clusterToLba(entry.lcn), entry.diskLength * perCluster)) return true;
    }
    const uint64_t covered = entry.vcnLength * perCluster;
    remaining -= std::min(remaining, covered);
  }
  return false;
}

bool NtfsFileParser::readStreamRange(const StreamDescriptor& stream, uint64_t offset, uint32_t length,
                                     uint8_t* out) {
  if (length == 0) return true;
  // The check is written so that offset + length cannot overflow. A range ending exactly at
  // realSize is allowed.
  if (offset > stream.realSize || length > stream.realSize - offset) return false;
  if (stream.resident) {
    ConstArray record = cache_.record(stream.record);
    record.copyTo(static_cast<uint32_t>(stream.valueOffset + offset), out, length);
    return true;
  }
  const uint64_t sectorSize = drive_.sectorSize();
  // The same stream again keeps the reader's cursor and decompressed unit.
  if (streamReader_.runlist() != stream.runlist) streamReader_.setRunlist(stream.runlist);
  std::vector<uint8_t> sector(sectorSize);
  uint64_t position = offset;
  uint32_t done = 0;
  // Example with 512-byte sectors, offset 700 and length 1000: sector 1 goes through the buffer
  // and gives 324 bytes; sector 2 is read straight into out (512 bytes); sector 3 gives the last
  // 164 bytes.
  while (done < length) {
    const uint64_t index = position / sectorSize;
    const uint64_t within = position % sectorSize;
    const uint64_t left = length - done;
    if (within == 0 && left >= sectorSize) {
      // Whole sectors straight into the caller's buffer.
      const uint64_t sectors = left / sectorSize;
      if (!streamReader_.read(index, sectors, out + done)) return false;
      done += static_cast<uint32_t>(sectors * sectorSize);
      position += sectors * sectorSize;
      continue;
    }
    if (!streamReader_.read(index, 1, sector.data())) return false;
    const uint64_t n = std::min<uint64_t>(sectorSize - within, left);
    std::memcpy(out + done, sector.data() + within, n);
    done += static_cast<uint32_t>(n);
    position += n;
  }
  return true;
}

// The record's first sector offset in the $MFT stream is mapped through the MFT runlist. Example:
// with 2 sectors per record and 8 per cluster, record 10 is at sector 20, which is cluster 2 plus
// 4 sectors. With a first run of 5 clusters at LCN 1000, the result is the LBA of cluster 1002
// plus 4.
uint64_t NtfsFileParser::recordLba(uint64_t n) const {
  const uint64_t perCluster = drive_.sectorsPerCluster();
  uint64_t position = 0;
  if (__builtin_mul_overflow(n, drive_.recordSectors(), &position)) return NTFSDrive::kNoLba;
  const uint64_t cluster = position / perCluster;
  uint64_t start = 0;
  for (const RunlistEntry& entry : cache_.mftRunlist()) {
    // A zero-length run covers no clusters, so it is skipped before the range test.
    if (entry.vcnLength == 0) continue;
    if (cluster - start < entry.vcnLength) {
      // A record that falls in a run of any other kind has no sector on the volume.
      if (entryKind(entry) != RunKind::Normal) return NTFSDrive::kNoLba;
      const uint64_t lba = drive_.clusterToLba(entry.lcn + (cluster - start));
      if (lba == NTFSDrive::kNoLba) return lba;
      return lba + position % perCluster;
    }
    start += entry.vcnLength;
  }
  return NTFSDrive::kNoLba;
}

}  // namespace ntfs
