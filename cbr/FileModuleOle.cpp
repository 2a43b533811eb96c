/*
 * Measures an OLE compound document with 512-byte sectors and reads its type and summary.
 * OleDocument::measure reads the header, loads the whole FAT through loadFat and sizes the file
 * from the last FAT entry in use, then walks the directory. The directory walk records the mini
 * stream's start from the root entry, reads the summary stream through readStream or
 * readMiniStream, and matches stream names against streamTypes. analyze fills in the found file
 * from the result, falling back to ole when no type is found and using the summary's title as the
 * name.
 */
#include "cbr/FileModuleOle.h"

#include <cstring>
#include <string>
#include <vector>

#include "cbr/ModuleHelpers.h"
#include "cbr/OleSummary.h"

namespace cbr {

namespace {
constexpr uint8_t kSignature[12] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0};
constexpr uint32_t kSector = 512;
constexpr uint32_t kEntriesPerSector = kSector / 4;
constexpr uint32_t kSectorShiftAt = 30;
constexpr uint16_t kSectorShift = 9;
constexpr uint32_t kFatSectorsAt = 44;
constexpr uint32_t kMaxFatSectors = 1600;
constexpr uint32_t kDirectoryStartAt = 48;
constexpr uint32_t kMiniFatStartAt = 60;
constexpr uint32_t kMiniFatSectorsAt = 64;
constexpr uint32_t kMaxMiniFatSectors = 16384;
constexpr uint32_t kExtensionStartAt = 68;
constexpr uint32_t kFatListAt = 76;
constexpr uint32_t kFatListInHeader = 109;
constexpr uint32_t kFatListPerExtension = 127;  // the last entry links the next extension sector
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kMaxChain = 16384;
constexpr uint32_t kMaxDirectorySectors = 16;
constexpr uint32_t kDirectoryEntry = 128;
constexpr uint32_t kNameLengthAt = 64;
constexpr uint32_t kObjectTypeAt = 66;
constexpr uint32_t kStartSectorAt = 116;
constexpr uint32_t kStreamSizeAt = 120;
constexpr uint32_t kMiniSector = 64;
// Streams smaller than this live in the mini stream and are read in 64-byte mini sectors.
constexpr uint32_t kMiniStreamCutoff = 4096;
constexpr uint32_t kMaxSummary = 1048576;

struct NamedType {
  std::u16string name;
  const char* type;
};

// Names are as stored but without their terminating zero; walkDirectory takes the first entry that
// matches, in this order.
const std::vector<NamedType>& streamTypes() {
  static const std::vector<NamedType> table = {
      {u"WordDocument", "doc"},
      {u"Workbook", "xls"},
      {u"Book", "xls"},
      {u"PowerPoint Document", "ppt"},
      {u"PP40", "ppt"},
      {u"Pictures", "ppt"},
      {u"Symbol 1", "fla"},
      {u"Page 1", "fla"},
      {u"Quill", "pub"},
      {u"VisioDocument", "vsd"},
      {u"   19", "mpp"},
      {u"Props9", "mpp"},
      {u"VSM_Project_Data", "vsmacros"},
      {u"InstallUISequence", "msi"},
      {std::u16string{0x4840, 0x3F7F, 0x4164, 0x422F, 0x4836}, "msi"},
      {u"CrystalReportDesignerStream", "rpt"},
      {u"VisualStudioModeler", "suo"},
      {u"SolutionConfiguration", "suo"},
  };
  return table;
}

// The state of one measurement: the document's FAT and what the walk learned.
class OleDocument {
 public:
  explicit OleDocument(dt::Reader& reader) : reader_(reader) {}

  bool measure(uint64_t& size, OleSummary& summary);

 private:
  bool readSector(uint32_t sector, uint8_t* out) {
    // Sector n starts at (n + 1) * 512 because the header fills the first 512 bytes; the product
    // is taken in 64 bits.
    const uint64_t at = (uint64_t{sector} + 1) * kSector;
    return fits(reader_, at, kSector) && reader_.read(at, out, kSector);
  }
  bool loadFat();
  // A sector beyond the FAT reads as free, and chain then rejects it as out of range.
  uint32_t next(uint32_t sector) const { return sector < fat_.size() ? fat_[sector] : kFree; }
  // The sectors of a chain, at most `limit`; false when it breaks before its end mark.
  bool chain(uint32_t start, uint32_t limit, std::vector<uint32_t>& sectors) const;
  bool readStream(uint32_t start, uint32_t size, std::vector<uint8_t>& out);
  bool readMiniStream(uint32_t start, uint32_t size, std::vector<uint8_t>& out);
  bool walkDirectory(OleSummary& summary);

  dt::Reader& reader_;
  uint8_t header_[kSector];
  std::vector<uint32_t> fat_;
  // This stays the end mark until the root entry is seen, so a mini stream read before that finds
  // no container sectors and fails.
  uint32_t miniStreamStart_ = kEndOfChain;
  bool summarySeen_ = false;
};

bool OleDocument::loadFat() {
  const ConstArray header(header_, kSector);
  const uint32_t count = le32(header, kFatSectorsAt);
  // The FAT holds 1 to 1600 sectors, so at most 204800 entries.
  if (count < 1 || count > kMaxFatSectors) return false;
  std::vector<uint32_t> fatSectors;
  // The header lists the first 109 FAT sectors and extension sectors list the rest, 127 each; for
  // example, 300 FAT sectors take 109 from the header and 191 from two extension sectors.
  for (uint32_t i = 0; i < std::min(count, kFatListInHeader); ++i) fatSectors.push_back(le32(header, kFatListAt + 4 * i));
  uint32_t extension = le32(header, kExtensionStartAt);
  uint8_t sector[kSector];
  while (fatSectors.size() < count) {
    if (!readSector(extension, sector)) return false;
    const ConstArray view(sector, kSector);
    for (uint32_t i = 0; i < kFatListPerExtension && fatSectors.size() < count; ++i) fatSectors.push_back(le32(view, 4 * i));
    extension = le32(view, kSector - 4);
  }
  fat_.resize(size_t{count} * kEntriesPerSector);
  for (uint32_t k = 0; k < count; ++k) {
    if (!readSector(fatSectors[k], sector)) return false;
    std::memcpy(fat_.data() + size_t{k} * kEntriesPerSector, sector, kSector);
  }
  // The sectors were copied as raw little-endian bytes, so each entry is decoded in place to its
  // value.
  for (uint32_t& entry : fat_) entry = le32(ConstArray(&entry, 4), 0);
  return true;
}

bool OleDocument::chain(uint32_t start, uint32_t limit, std::vector<uint32_t>& sectors) const {
  sectors.clear();
  // A chain that comes back to a sector it passed would repeat for ever.
  std::vector<bool> visited(fat_.size(), false);
  // The walk stops at the end mark or after limit sectors, whichever comes first, and reaching the
  // limit still returns true.
  for (uint32_t sector = start; sector != kEndOfChain && sectors.size() < limit; sector = next(sector)) {
    if (sector >= fat_.size() || visited[sector]) return false;
    visited[sector] = true;
    sectors.push_back(sector);
  }
  return true;
}

bool OleDocument::readStream(uint32_t start, uint32_t size, std::vector<uint8_t>& out) {
  // For example, a 5000-byte stream needs 10 sectors, which are read whole and then cut back to
  // 5000 bytes.
  const uint32_t needed = (size + kSector - 1) / kSector;
  std::vector<uint32_t> sectors;
  // Its result is not used; a chain that is too short shows as fewer sectors than needed.
  chain(start, needed, sectors);
  if (sectors.size() < needed) return false;
  out.resize(size_t{needed} * kSector);
  for (uint32_t i = 0; i < needed; ++i) {
    if (!readSector(sectors[i], out.data() + size_t{i} * kSector)) return false;
  }
  out.resize(size);
  return true;
}

bool OleDocument::readMiniStream(uint32_t start, uint32_t size, std::vector<uint8_t>& out) {
  const ConstArray header(header_, kSector);
  const uint32_t miniFatSectors = le32(header, kMiniFatSectorsAt);
  if (miniFatSectors > kMaxMiniFatSectors) return false;
  std::vector<uint32_t> sectors;
  // The mini FAT's own sectors are found through the main FAT, starting at the header's mini FAT
  // start.
  chain(le32(header, kMiniFatStartAt), miniFatSectors, sectors);
  std::vector<uint32_t> miniFat(sectors.size() * kEntriesPerSector);
  uint8_t sector[kSector];
  for (size_t i = 0; i < sectors.size(); ++i) {
    if (!readSector(sectors[i], sector)) return false;
    for (uint32_t j = 0; j < kEntriesPerSector; ++j) miniFat[i * kEntriesPerSector + j] = le32(ConstArray(sector, kSector), 4 * j);
  }
  std::vector<uint32_t> container;
  chain(miniStreamStart_, kMaxChain, container);
  out.clear();
  uint32_t mini = start;
  for (uint32_t steps = 0; out.size() < size; ++steps) {
    if (mini >= miniFat.size() || steps >= kMaxChain) return false;
    // Mini sectors are packed into the container chain; for example, mini sector 19 starts at byte
    // 1216, which is container sector 2 at offset 192.
    const uint64_t byte = uint64_t{mini} * kMiniSector;
    const uint64_t index = byte / kSector;
    if (index >= container.size() || !readSector(container[index], sector)) return false;
    const uint32_t within = static_cast<uint32_t>(byte % kSector);
    out.insert(out.end(), sector + within, sector + within + kMiniSector);
    mini = miniFat[mini];
  }
  // Whole 64-byte mini sectors were appended, so the tail is cut back to size.
  out.resize(size);
  return true;
}

bool OleDocument::walkDirectory(OleSummary& summary) {
  uint32_t sector = le32(ConstArray(header_, kSector), kDirectoryStartAt);
  uint8_t entries[kSector];
  // The directory chain is followed for at most 16 sectors, each holding four 128-byte entries.
  for (uint32_t visited = 0; sector != kEndOfChain && visited < kMaxDirectorySectors; ++visited) {
    if (!readSector(sector, entries)) return false;
    const ConstArray view(entries, kSector);
    for (uint32_t e = 0; e < kSector / kDirectoryEntry; ++e) {
      const ConstArray entry = view.sub(e * kDirectoryEntry, kDirectoryEntry);
      const uint16_t nameLength = le16(entry, kNameLengthAt);
      // An empty name or object type ends the scan of this sector, but the walk still moves on to
      // the next sector.
      if (nameLength == 0) break;
      // Names are UTF-16 of at most 32 units including the zero, so an odd or longer length
      // rejects the document.
      if (nameLength > 64 || nameLength % 2) return false;
      const uint8_t objectType = entry.u8(kObjectTypeAt);
      if (objectType == 0) break;
      if (objectType != 1 && objectType != 2 && objectType != 5) return false;
      // Names are compared with their terminating zero, as stored.
      std::u16string name(nameLength / 2, u'\0');
      for (uint32_t i = 0; i < name.size(); ++i) name[i] = le16(entry, 2 * i);
      const uint32_t streamSize = le32(entry, kStreamSizeAt);
      // Ten letters plus the zero give 11 units; the summary stream's name counts 20 the same way.
      if (name == std::u16string(u"Root Entry", 11)) {
        miniStreamStart_ = le32(entry, kStartSectorAt);
      } else if (name == std::u16string(u"\x05SummaryInformation", 20)) {
        // A summary stream that is empty or over 1 MiB is not read but still counts as seen.
        if (streamSize >= 1 && streamSize <= kMaxSummary) {
          std::vector<uint8_t> stream;
          const uint32_t start = le32(entry, kStartSectorAt);
          const bool read = streamSize >= kMiniStreamCutoff ? readStream(start, streamSize, stream)
                                                           : readMiniStream(start, streamSize, stream);
          if (!read) return false;
          readOleSummary(ConstArray(stream.data(), static_cast<uint32_t>(stream.size())), summary);
        }
        summarySeen_ = true;
      }
      if (summary.type.empty()) {
        for (const NamedType& known : streamTypes()) {
          // A name matches when it is a known name followed by its zero, and the first type found
          // is kept for the rest of the walk.
          if (name.size() == known.name.size() + 1 && name.compare(0, known.name.size(), known.name) == 0 &&
              name.back() == u'\0') {
            summary.type = known.type;
            break;
          }
        }
      }
      // The walk stops early once both a type and the summary stream have been found.
      if (!summary.type.empty() && summarySeen_) return true;
    }
    sector = next(sector);
  }
  return true;
}

bool OleDocument::measure(uint64_t& size, OleSummary& summary) {
  if (!fits(reader_, 0, kSector) || !reader_.read(0, header_, kSector)) return false;
  if (le16(ConstArray(header_, kSector), kSectorShiftAt) != kSectorShift) return false;
  if (!loadFat()) return false;
  size_t last = fat_.size();
  while (last > 0 && fat_[last - 1] == kFree) --last;
  if (last == 0) return false;
  size = (uint64_t{last} + 1) * kSector;  // sector n lies at (n + 1) * 512
  // Sectors in use beyond the window: this document does not fit what is there.
  if (size > reader_.size()) return false;
  return walkDirectory(summary);
}
}  // namespace

bool FileModuleOle::check(const uint8_t* data, size_t length) {
  return length >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

bool FileModuleOle::analyze(dt::Reader& reader, FoundFile& file) {
  return rejectOnBoundsFault([&] {
    OleDocument document(reader);
    OleSummary summary;
    uint64_t size = 0;
    if (!document.measure(size, summary)) return false;
    file.reset();
    file.size = size;
    file.setType(summary.type.empty() ? "ole" : summary.type);
    if (!summary.title.empty()) file.setName(summary.title);
    setTimeIfKnown(file, summary.saved);
    return true;
  });
}

}  // namespace cbr
