// The saved scan's serialisation, pure over bytes: numbers, escaped forms,
// and the order of the containers.
#include <algorithm>
#include <stdexcept>

#include "scan/SavedScanFormat.h"

namespace {

// A short field holding its all-ones value marks the long form, where a full 64-bit value follows;
// the all-ones value itself therefore always goes long. For example, esc8(254) is one byte, while
// esc8(255) is 0xFF followed by eight bytes.
constexpr uint64_t kEsc8 = 0xFF;
constexpr uint64_t kEsc16 = 0xFFFF;
constexpr uint64_t kEsc32 = 0xFFFFFFFF;
// The bound that require keeps position plus a read's length under.
constexpr uint64_t kMax32 = 0xFFFFFFFF;
// An unreadable range: first sector and count, each a sector address.
constexpr uint32_t kRangeBytes = 8;
// The version 5 form of a range: first sector and count, each 64 bits.
constexpr uint32_t kRangeBytesWide = 16;
// The smallest found file: offset (8), size (4), attribute length (1).
constexpr size_t kMinFoundFileBytes = 13;

// Each kind's boot parameters after the kind's number, which is the record's
// tag; a kind without a row is written as its tag alone. A new kind adds one
// row (its tag is FsKind's number, kept for good once saved).
struct BootCodec {
  FsKind kind;
  void (*write)(Serializer& out, const BootParams& p);
  void (*read)(Unserializer& in, BootParams& p);
};

// Eight u32 fields (32 bytes) in a fixed order that readFat must follow exactly; reordering either
// side silently shifts every later field of the file.
void writeFat(Serializer& out, const BootParams& p) {
  const FatBootParams& f = p.fat;
  for (uint32_t v : {f.totalSectors, f.sectorsPerCluster, f.sectorsPerFAT, f.reservedSectors, f.rootEntries,
                     f.rootCluster, f.dataLbaOffset, f.rootDirectoryLbaOffset})
    out.u32(v);
}

// Mirrors writeFat field for field.
void readFat(Unserializer& in, BootParams& p) {
  FatBootParams& f = p.fat;
  for (uint32_t* v : {&f.totalSectors, &f.sectorsPerCluster, &f.sectorsPerFAT, &f.reservedSectors, &f.rootEntries,
                      &f.rootCluster, &f.dataLbaOffset, &f.rootDirectoryLbaOffset})
    *v = in.u32();
}

// 26 bytes: total sectors (8), sectors per cluster (1), both MFT clusters (8 each), sectors per
// file record (1), in the order readNtfs reads them.
void writeNtfs(Serializer& out, const BootParams& p) {
  const NtfsBootParams& n = p.ntfs;
  out.u64(n.totalSectors);
  out.u8(n.sectorsPerCluster);
  out.u64(n.MFTCluster);
  out.u64(n.MFTMirrCluster);
  out.u8(n.sectorsPerFileRecord);
}

void readNtfs(Unserializer& in, BootParams& p) {
  NtfsBootParams& n = p.ntfs;
  n.totalSectors = in.u64();
  n.sectorsPerCluster = in.u8();
  n.MFTCluster = in.u64();
  n.MFTMirrCluster = in.u64();
  n.sectorsPerFileRecord = in.u8();
}

const BootCodec kBootCodecs[] = {
    {FsKind::FAT, writeFat, readFat},
    {FsKind::NTFS, writeNtfs, readNtfs},
};

// Linear search over the table; null for a kind without a row, whose record is then its tag alone.
const BootCodec* codecOf(FsKind kind) {
  for (const BootCodec& codec : kBootCodecs)
    if (codec.kind == kind) return &codec;
  return nullptr;
}

// The hit's sector address is not written here: it is the container key, and readBoot gets it back
// from there.
void writeBoot(Serializer& out, const BootSectorHit& hit) {
  const BootParams& p = hit.params;
  out.u8(static_cast<uint8_t>(p.kind));
  if (const BootCodec* codec = codecOf(p.kind)) codec->write(out, p);
}

// An unknown tag consumes only its own byte, so the other parameters stay as the hit's default
// construction leaves them.
BootSectorHit readBoot(Unserializer& in, Lba lba) {
  BootSectorHit hit;
  hit.lba = lba;
  BootParams& p = hit.params;
  p.kind = static_cast<FsKind>(in.u8());
  if (const BootCodec* codec = codecOf(p.kind)) codec->read(in, p);
  return hit;
}

// A sector address: 32 bits in version 4, 64 in version 5.
void writeLba(Serializer& out, bool wide, Lba lba) {
  // The narrow form truncates; serializeScan picks it only when fitsVersion4 has checked every
  // address that goes through here.
  if (wide)
    out.u64(lba);
  else
    out.u32(static_cast<uint32_t>(lba));
}

// A narrow address is zero-extended to Lba.
Lba readLba(Unserializer& in, bool wide) { return wide ? in.u64() : in.u32(); }

// One container: count, then key and value of every element in key order.
template <typename T, typename Write>
void writeContainer(Serializer& out, bool wide, const std::map<Lba, T>& container, Write write) {
  // The count is always 32 bits, whatever the version; only the keys change width.
  out.u32(static_cast<uint32_t>(container.size()));
  for (const auto& [key, value] : container) {
    writeLba(out, wide, key);
    write(value);
  }
}

template <typename T>
bool keysFit32(const std::map<Lba, T>& container) {
  // The map is ordered by key, so checking the last (largest) key checks them all.
  return container.empty() || std::prev(container.end())->first <= kMaxSector32;
}

// Whether every sector address of the scan fits the 32-bit fields of version 4.
bool fitsVersion4(const ScanResults& r) {
  // Only sector addresses change width between versions; the other fields keep their sizes, so
  // only these need checking.
  if (!keysFit32(r.partitionTables) || !keysFit32(r.bootSectors) || !keysFit32(r.fatStarts) ||
      !keysFit32(r.directoryRuns) || !keysFit32(r.ntfsSystemRecords) || !keysFit32(r.ntfsRecordRuns))
    return false;
  for (const auto& [lba, table] : r.partitionTables)
    for (const PartitionSlot& s : table.slots)
      if (s.startLba > kMaxSector32) return false;
  for (const UnreadableRange& range : r.unreadable.known())
    if (range.startLba > kMaxSector32 || range.count > kMaxSector32) return false;
  return true;
}

// Elements go back under the key they were saved with; a repeated key keeps
// the first element, as a scan would. The count is not trusted for any
// allocation: each element's reads require their own bytes.
template <typename T, typename Read>
void readContainer(Unserializer& in, bool wide, std::map<Lba, T>& container, Read read) {
  // Cleared first, so elements from an earlier read never mix with the loaded ones.
  container.clear();
  uint32_t count = in.u32();
  for (uint32_t i = 0; i < count; ++i) {
    // The key is read before its value because read(key) consumes the element's bytes, which
    // follow the key.
    Lba key = readLba(in, wide);
    // emplace leaves an existing key untouched, which is what keeps the first element of a
    // repeated key.
    container.emplace(key, read(key));
  }
}

}  // namespace

void Serializer::le(uint64_t v, int n) {
  // Least significant byte first: for example u16(0x1234) appends 0x34 then 0x12.
  for (int i = 0; i < n; ++i) {
    bytes_.push_back(static_cast<char>(v & 0xFF));
    v >>= 8;
  }
}

void Serializer::esc8(uint64_t v) {
  if (v < kEsc8) return u8(static_cast<uint8_t>(v));
  u8(static_cast<uint8_t>(kEsc8));
  u64(v);
}

void Serializer::esc16(uint64_t v) {
  if (v < kEsc16) return u16(static_cast<uint16_t>(v));
  u16(static_cast<uint16_t>(kEsc16));
  u64(v);
}

void Serializer::esc32(uint64_t v) {
  if (v < kEsc32) return u32(static_cast<uint32_t>(v));
  u32(static_cast<uint32_t>(kEsc32));
  u64(v);
}

void Unserializer::require(uint64_t n) const {
  // n is compared with kMax32 - position before anything is added, so position + n is never formed
  // where it could wrap.
  if (n > kMax32 - position_ || position_ + n > length_) throw std::runtime_error("Unserializer");
}

uint64_t Unserializer::le(int n) {
  // require throws before position moves, so a failed read leaves the cursor where it was.
  require(static_cast<uint64_t>(n));
  uint64_t v = 0;
  // Assembles from the highest byte down, so the first byte read ends up least significant.
  for (int i = n; i-- > 0;) v = (v << 8) | bytes_[position_ + static_cast<size_t>(i)];
  position_ += static_cast<size_t>(n);
  return v;
}

uint64_t Unserializer::esc8() {
  uint64_t v = u8();
  // A u8 equal to 0xFF means a u64 follows and replaces it; any value is accepted there.
  return v == kEsc8 ? u64() : v;
}

uint64_t Unserializer::esc16() {
  uint64_t v = u16();
  return v == kEsc16 ? u64() : v;
}

uint64_t Unserializer::esc32() {
  uint64_t v = u32();
  return v == kEsc32 ? u64() : v;
}

std::string Unserializer::raw(uint64_t n) {
  require(n);
  // Copies the n bytes into its own string, so the result outlives the buffer.
  std::string out(reinterpret_cast<const char*>(bytes_ + position_), static_cast<size_t>(n));
  position_ += static_cast<size_t>(n);
  return out;
}

std::string serializeScan(const ScanExtent& extent, const ScanResults& r, const std::vector<FoundFile>& found) {
  Serializer out;
  // The version is chosen first, because it fixes the width of every sector address written after
  // it.
  const bool wide = !fitsVersion4(r);
  // Header: version, description length, extent start and end, then the description bytes;
  // readScanHeader reads them in this order.
  out.esc16(wide ? kSavedScanVersionWide : kSavedScanVersion);
  out.esc16(extent.description.size());
  // The extent's addresses use the escaped form in both versions, so they never depend on the
  // width chosen.
  out.esc32(extent.startLba);
  out.esc32(extent.endLba);
  out.raw(extent.description);

  // Every element of t.slots is written, one system id, one start address and one sector count
  // each (9 bytes in version 4, 13 in version 5); the reader walks the same array, so the slot
  // count is fixed by the type.
  writeContainer(out, wide, r.partitionTables, [&](const PartitionTableRecord& t) {
    for (const PartitionSlot& s : t.slots) {
      out.u8(s.systemId);
      writeLba(out, wide, s.startLba);
      out.u32(s.sectors);
    }
  });
  writeContainer(out, wide, r.bootSectors, [&](const BootSectorHit& hit) { writeBoot(out, hit); });
  // Only the FAT type: the start sector is already the key.
  writeContainer(out, wide, r.fatStarts, [&](const FatStartHit& hit) { out.u8(static_cast<uint8_t>(hit.type)); });
  // 18 bytes per run after its key, which is the run's start sector.
  writeContainer(out, wide, r.directoryRuns, [&](const DirectoryRun& d) {
    out.u32(d.sectors);
    out.u8(d.isFirst ? 1 : 0);
    out.u8(d.isFull ? 1 : 0);
    out.u32(d.dotCluster);
    out.u32(d.dotDotCluster);
    out.u32(d.maxCluster);
  });
  writeContainer(out, wide, r.ntfsSystemRecords, [&](const NtfsSystemRecord& s) {
    out.u8(s.which);
    out.u64(s.firstLcn);
    out.u64(s.dataSize);
  });
  writeContainer(out, wide, r.ntfsRecordRuns, [&](const NtfsRecordRun& run) {
    out.u16(run.recordSectors);
    out.u32(run.count);
  });

  const std::vector<UnreadableRange>& ranges = r.unreadable.known();
  // A byte length rather than a count: three ranges in version 5 give 48. The reader takes that
  // block whole and ignores any bytes beyond the last whole range.
  out.u32(static_cast<uint32_t>(ranges.size() * (wide ? kRangeBytesWide : kRangeBytes)));
  for (const UnreadableRange& range : ranges) {
    writeLba(out, wide, range.startLba);
    writeLba(out, wide, range.count);
  }

  // Per file: offset (8 bytes), escaped size, escaped attribute length, then the attribute bytes;
  // 13 bytes at least, as kMinFoundFileBytes assumes.
  out.esc32(found.size());
  for (const FoundFile& f : found) {
    out.u64(f.offset);
    out.esc32(f.size);
    out.esc8(f.attributes.bytes().size());
    out.raw(f.attributes.bytes());
  }
  return out.bytes();
}

bool readScanHeader(Unserializer& in, uint64_t& version, ScanExtent& extent) {
  version = in.esc16();
  // Only versions 4 and 5 go on to read the rest of the header.
  if (version != kSavedScanVersion && version != kSavedScanVersionWide) return false;
  uint64_t length = in.esc16();
  extent.startLba = in.esc32();
  extent.endLba = in.esc32();
  // The length is read before the extent but applied only here, after it, matching the order
  // serializeScan writes.
  extent.description = in.raw(length);
  return true;
}

void readScanBody(Unserializer& in, uint64_t version, ScanResults& r, std::vector<FoundFile>& found) {
  // Any version but 5 reads as version 4, so callers must first accept the version through
  // readScanHeader.
  const bool wide = version == kSavedScanVersionWide;
  // Cleared before the containers, so a throw in them leaves no ranges from an earlier scan.
  r.unreadable.clear();
  readContainer(in, wide, r.partitionTables, [&](Lba lba) {
    PartitionTableRecord t;
    t.lba = lba;
    for (PartitionSlot& s : t.slots) {
      s.systemId = in.u8();
      s.startLba = readLba(in, wide);
      s.sectors = in.u32();
    }
    return t;
  });
  readContainer(in, wide, r.bootSectors, [&](Lba lba) { return readBoot(in, lba); });
  readContainer(in, wide, r.fatStarts, [&](Lba lba) { return FatStartHit{lba, static_cast<FatType>(in.u8())}; });
  readContainer(in, wide, r.directoryRuns, [&](Lba lba) {
    DirectoryRun d;
    d.startLba = lba;
    d.sectors = in.u32();
    d.isFirst = in.u8() != 0;
    d.isFull = in.u8() != 0;
    d.dotCluster = in.u32();
    d.dotDotCluster = in.u32();
    d.maxCluster = in.u32();
    return d;
  });
  readContainer(in, wide, r.ntfsSystemRecords, [&](Lba lba) {
    NtfsSystemRecord s;
    s.lba = lba;
    s.which = in.u8();
    s.firstLcn = in.u64();
    s.dataSize = in.u64();
    return s;
  });
  readContainer(in, wide, r.ntfsRecordRuns, [&](Lba lba) {
    NtfsRecordRun run;
    run.startLba = lba;
    run.recordSectors = in.u16();
    run.count = in.u32();
    return run;
  });

  uint32_t rangeBytes = in.u32();
  // Taking the whole block through raw first proves all its bytes are present, and the separate
  // cursor keeps range reads from running into the found files.
  const std::string rangeData = in.raw(rangeBytes);
  Unserializer ranges(reinterpret_cast<const uint8_t*>(rangeData.data()), rangeData.size());
  std::vector<UnreadableRange> known;
  const uint32_t rangeSize = wide ? kRangeBytesWide : kRangeBytes;
  // rangeBytes has already been proven present by raw, so this reservation is bounded by real
  // input.
  known.reserve(rangeBytes / rangeSize);
  // Any bytes beyond the last whole range are ignored.
  for (uint32_t i = 0; i < rangeBytes / rangeSize; ++i) {
    UnreadableRange range;
    range.startLba = readLba(ranges, wide);
    range.count = readLba(ranges, wide);
    known.push_back(range);
  }
  // The queries rely on a sorted, joined list; a list saved by a scan already
  // is one and comes back unchanged.
  r.unreadable.setKnown(std::move(known));

  found.clear();
  uint64_t count = in.esc32();
  // Capped by what the remaining bytes could hold at 13 bytes per file: with 1300 bytes left, a
  // count of four billion reserves 100. A count larger than the data then throws inside the loop.
  found.reserve(static_cast<size_t>(std::min<uint64_t>(count, in.remaining() / kMinFoundFileBytes)));
  for (uint64_t i = 0; i < count; ++i) {
    FoundFile f;
    f.offset = in.u64();
    f.size = in.esc32();
    uint64_t length = in.esc8();
    f.attributes.assign(in.raw(length));
    found.push_back(std::move(f));
  }
}
