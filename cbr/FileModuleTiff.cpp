/*
 * Recognizes TIFF files, TIFF-based camera raw files and Minolta MRW containers, and measures how
 * long each one is. analyze looks at the first byte: zero selects MRW, and anything else is
 * treated as TIFF. For TIFF, TiffMeasure follows the directory chain and tracks the furthest end
 * it reaches. The camera make and model it reads choose the format name from the makers table and
 * apply per-model tail rules. The MRW path reads the PRD and TTW blocks, then measures the
 * embedded TIFF through a reader window that starts at that TIFF's header.
 */
#include "cbr/FileModuleTiff.h"

#include <cstring>
#include <vector>

#include "cbr/ModuleHelpers.h"
#include "cbr/TiffMeasure.h"
#include "storage/ReaderRange.h"

namespace cbr {

namespace {
// Position of the first directory's offset within an 8-byte TIFF header, used both for plain TIFF
// files and for the TIFF embedded in an MRW.
constexpr uint32_t kFirstDirectoryAt = 4;
// Canon EOS-1D files close with a 160-byte block after the data, aligned to 16.
constexpr uint64_t kCanonAlign = 16;
// The 160-byte block is counted only when the 8 bytes at the 16-aligned end equal these.
constexpr uint8_t kCanonTail[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00};
constexpr uint64_t kCanonTailSize = 160;
// The end is rounded up to a multiple of 64 KiB, so a measured end of 100000 becomes 131072, but
// only when that rounded end still lies inside the reader.
constexpr uint64_t kSonyA330Align = 65536;

// MRW: blocks of a 4-byte identifier and a 32-bit length from 8 up to the image data.
constexpr uint32_t kMrwDataOffsetAt = 4;
// The file header at offset 0 has the same 8-byte shape, and its length field gives the image data
// offset minus 8.
constexpr uint64_t kMrwBlockHeader = 8;
// Offsets are counted from the PRD block's start, including its 8-byte header.
constexpr uint32_t kPrdHeightAt = 16;
constexpr uint32_t kPrdWidthAt = 18;
constexpr uint32_t kPrdBitsAt = 24;

// When exact is set the whole model string must match, and otherwise the model only has to start
// with name, ignoring case.
struct Model {
  const char* name;
  bool exact;
  const char* format;
};
// The make is matched as a case-insensitive prefix, and otherwise is the format used when no model
// entry matches.
struct Maker {
  const char* make;
  std::vector<Model> models;
  const char* otherwise;
};

// The first maker whose name prefixes the make wins, and within it the first matching model wins.
const std::vector<Maker>& makers() {
  static const std::vector<Maker> table = {
      {"Eastman Kodak Company",
       {{"KODAK DC20 DIGITAL CAMERA", false, "k25"},
        {"KODAK DC25 DIGITAL CAMERA", false, "k25"},
        {"Digital Camera 40", false, "kdc"},
        {"Kodak Digital Science DC50 Zoom Camera", false, "kdc"},
        {"Kodak DC120 ZOOM Digital Camera", false, "kdc"}},
       "dcr"},
      {"Kodak",
       {{"DCS315C", false, "tif"}, {"DCS330C", false, "tif"}, {"DCS420", false, "tif"}, {"DCS460A", false, "tif"},
        {"DCS460", false, "tif"}, {"DCS520C", false, "tif"}, {"DCS560C", false, "tif"}, {"DCS620C", false, "tif"},
        {"DCS620X", false, "tif"}, {"DCS660C", false, "tif"}, {"DCS660M", false, "tif"}, {"EOSDCS1", false, "tif"},
        {"EOSDCS3B", false, "tif"}, {"NC2000F", false, "tif"}},
       "dcr"},
      {"Canon", {{"Canon EOS-1D", true, "tif"}, {"Canon EOS-1DS", true, "tif"}, {"EOS D2000C", false, "tif"}}, "cr2"},
      {"NIKON", {}, "nef"},
      {"PENTAX", {}, "pef"},
      {"SONY", {{"DSC-R1", true, "sr2"}, {"DSLR", false, "arw"}}, "srf"},
      {"Leica", {}, "dng"},
      {"Leaf", {}, "mos"},
      {"RICOH", {}, "dng"},
      {"SAMSUNG", {}, "dng"},
      {"Phase One A/S", {}, "tif"},
      {"OLYMPUS", {}, "orf"},
  };
  return table;
}

bool prefixNoCase(const std::string& text, const char* prefix) {
  return startsWithNoCase(reinterpret_cast<const uint8_t*>(text.data()), text.size(), prefix);
}

// For example, roundUp(100, 16) gives 112, and a value that is already aligned is returned
// unchanged.
uint64_t roundUp(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit * unit; }

bool measureTiff(dt::Reader& reader, FoundFile& file) {
  uint8_t header[TiffMeasure::kHeader];
  if (!fits(reader, 0, sizeof header) || !reader.read(0, header, sizeof header)) return false;
  // Only "II" selects little-endian, which also covers the IIRO and IIRS openings; every other
  // opening is read as big-endian.
  const bool bigEndian = !(header[0] == 'I' && header[1] == 'I');
  TiffMeasure measure(reader, bigEndian);
  ByteOrder order{bigEndian};
  // directory() overwrites at with the next directory's offset, so the walk stops at offset 0 and
  // any directory that fails to read rejects the file.
  for (uint32_t at = order.u32(ConstArray(header, sizeof header), kFirstDirectoryAt); at != 0;) {
    if (!measure.directory(at, at)) return false;
  }
  const std::string& make = measure.make();
  const std::string& model = measure.model();
  // For these two models the end is first padded to a multiple of 16, and the tail block is then
  // added only if it matches; a mismatch or a reader too short to hold it keeps the padded end.
  if (make == "Canon" && (model == "Canon EOS-1D" || model == "Canon EOS-1DS")) {
    if (!measure.extend(roundUp(measure.end(), kCanonAlign))) return false;
    uint8_t tail[sizeof kCanonTail];
    if (fits(reader, measure.end(), sizeof tail) && measure.readAt(measure.end(), tail, sizeof tail) &&
        std::memcmp(tail, kCanonTail, sizeof tail) == 0 && !measure.extend(measure.end() + kCanonTailSize))
      return false;
  }
  // This runs after the Canon tail, so trailerEnd starts looking from the final image end.
  if (!measure.extend(trailerEnd(reader, measure.end()))) return false;
  const std::string format = cameraFormat(make, model);
  uint64_t end = measure.end();
  if (prefixNoCase(make, "SONY") && model == "DSLR-A330") {
    const uint64_t rounded = roundUp(end, kSonyA330Align);
    if (rounded <= reader.size()) end = rounded;
  }
  // These sizes only ever raise the end. For example, a C505 measured at 7000000 bytes in a reader
  // large enough becomes 7457792.
  if (prefixNoCase(make, "OLYMPUS")) {
    // These models write a fixed-size file whose tail no directory mentions.
    static constexpr struct {
      const char* model;
      uint64_t size;
    } kFixed[] = {{"C505", 7457792}, {"C506", 7646208}, {"C808", 12091780}};
    for (const auto& fixed : kFixed) {
      if (prefixNoCase(model, fixed.model) && end < fixed.size && fixed.size <= reader.size()) end = fixed.size;
    }
  }
  file.reset();
  file.size = end;
  // A make missing from the table gives "", so such a file is typed plain tiff.
  file.setType(format.empty() ? "tiff" : format);
  return true;
}

// Minolta MRW: a block list, the image data at D, and a TIFF (TTW block) that
// describes the camera; the file ends where the raw image ends or the TIFF's
// values reach, whichever is further.
bool measureMrw(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  uint8_t header[8];
  if (!source.read(0, header, sizeof header)) return false;
  // "\0MRI" reads as little-endian, and "\0MRM" or any other fourth byte reads as big-endian.
  const ByteOrder order{header[3] != 'I'};
  // For example, a stored offset of 0x1000 puts the image data at 0x1008.
  const uint64_t dataStart = uint64_t{order.u32(ConstArray(header, 8), kMrwDataOffsetAt)} + kMrwBlockHeader;
  if (dataStart > reader.size()) return false;
  int64_t height = -1, width = -1, bits = -1, tiffAt = -1;
  // Each step skips 8 bytes plus the block's stated length, so the walk always moves forward; it
  // stops once a full block header no longer fits before the image data.
  for (uint64_t block = kMrwBlockHeader; block + kMrwBlockHeader <= dataStart;) {
    uint8_t head[kMrwBlockHeader];
    if (!source.read(block, head, sizeof head)) return false;
    if (std::memcmp(head, "\0PRD", 4) == 0) {
      uint8_t prd[kPrdBitsAt + 1];
      if (!source.read(block, prd, sizeof prd)) return false;
      height = order.u16(ConstArray(prd, sizeof prd), kPrdHeightAt);
      width = order.u16(ConstArray(prd, sizeof prd), kPrdWidthAt);
      bits = prd[kPrdBitsAt];
      if (bits != 12 && bits != 16) return false;
    } else if (std::memcmp(head, "\0TTW", 4) == 0) {
      // The TIFF begins right after TTW's 8-byte header, and a later TTW block replaces an earlier
      // one.
      tiffAt = static_cast<int64_t>(block + kMrwBlockHeader);
    }
    block += uint64_t{order.u32(ConstArray(head, sizeof head), 4)} + kMrwBlockHeader;
  }
  // All four values must have been found, and the TIFF must lie before the image data.
  if (height < 0 || width < 0 || bits < 0 || tiffAt < 0 || static_cast<uint64_t>(tiffAt) >= dataStart) return false;
  const uint64_t w = static_cast<uint64_t>(tiffAt);
  uint8_t tiffHeader[8];
  if (!source.read(w, tiffHeader, sizeof tiffHeader)) return false;
  bool bigEndian;
  if (std::memcmp(tiffHeader, "II*\0", 4) == 0) {
    bigEndian = false;
  } else if (std::memcmp(tiffHeader, "MM\0*", 4) == 0) {
    bigEndian = true;
  } else {
    return false;
  }
  // The window makes the TIFF's own offsets resolve from w, so the measured end is relative to w
  // and w is added back when the size is set.
  dt::ReaderReader window(reader);
  if (!window.setRange(w, reader.size() - w)) return false;
  TiffMeasure measure(window, bigEndian);
  measure.setCanonNotes();
  // For example, 2000 × 3000 pixels at 12 bits give 9000000 bytes after dataStart.
  const uint64_t rawEnd = dataStart + static_cast<uint64_t>(height * width * bits / 8);
  // Because rawEnd is at least dataStart, which lies beyond w, this relative end cannot underflow;
  // the TIFF's values may still reach further.
  if (!measure.extend(rawEnd - w)) return false;
  uint32_t next;
  // Only the first directory is measured here.
  if (!measure.directory(ByteOrder{bigEndian}.u32(ConstArray(tiffHeader, 8), kFirstDirectoryAt), next)) return false;
  file.reset();
  file.size = w + measure.end();
  file.setType("mrw");
  return true;
}
}  // namespace

// A matching maker always decides the result, even when no model matches. For example, SONY with
// DSLR-A330 gives arw, DSC-R1 gives sr2, and any other SONY model gives srf.
std::string cameraFormat(const std::string& make, const std::string& model) {
  for (const Maker& maker : makers()) {
    if (!prefixNoCase(make, maker.make)) continue;
    for (const Model& known : maker.models) {
      if (known.exact ? model == known.name : prefixNoCase(model, known.name)) return known.format;
    }
    return maker.otherwise;
  }
  return std::string();
}

// Four bytes are needed to tell the two TIFF byte orders, the two MRW openings and three other raw
// openings apart.
bool FileModuleTiff::check(const uint8_t* data, size_t length) {
  if (length < 4) return false;
  return std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0 ||
         std::memcmp(data, "\0MRI", 4) == 0 || std::memcmp(data, "\0MRM", 4) == 0 ||
         std::memcmp(data, "IIRO", 4) == 0 || std::memcmp(data, "MMOR", 4) == 0 || std::memcmp(data, "IIRS", 4) == 0;
}

bool FileModuleTiff::analyze(dt::Reader& reader, FoundFile& file) {
  return rejectOnBoundsFault([&] {
    uint8_t first;
    // Both MRW openings start with a zero byte and no TIFF opening does, so this one byte is
    // enough to choose the path.
    if (!fits(reader, 0, 1) || !reader.read(0, &first, 1)) return false;
    return first == 0 ? measureMrw(reader, file) : measureTiff(reader, file);
  });
}

}  // namespace cbr
