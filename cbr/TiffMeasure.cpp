/*
 * Measures a TIFF-structured file by walking its directories; extend moves end_ forward for every
 * out-of-line value and image's data, and fails past limit_. directoryOf decodes a directory by
 * its Kind. Image directories gather one image's fields, which addImage checks and appends to
 * images_. Exif directories follow maker notes, CanonNote directories measure an embedded JPEG
 * preview, and SizeOnly directories only extend. make_ and model_ are set as their entries are
 * read, so only later entries and directories see them. directories_ counts every visit across the
 * measurement and bounds recursion.
 */
#include "cbr/TiffMeasure.h"

#include <algorithm>
#include <cstring>

#include "cbr/FileModuleJpeg.h"
#include "storage/ReaderRange.h"

namespace cbr {

namespace {
constexpr uint32_t kEntry = 12;
constexpr uint16_t kMaxEntries = 1000;
constexpr uint8_t kTypeSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kAscii = 2;

constexpr uint16_t kImageWidth = 0x0100;
constexpr uint16_t kImageLength = 0x0101;
constexpr uint16_t kBitsPerSample = 0x0102;
constexpr uint16_t kCompression = 0x0103;
constexpr uint16_t kMake = 0x010F;
constexpr uint16_t kModel = 0x0110;
constexpr uint16_t kStripOffsets = 0x0111;
constexpr uint16_t kStripByteCounts = 0x0117;
constexpr uint16_t kJpegOffset = 0x0201;
constexpr uint16_t kJpegLength = 0x0202;
constexpr uint16_t kSubIfds = 0x014A;
constexpr uint16_t kExifIfd = 0x8769;
constexpr uint16_t kKodakIfd = 0x8290;
constexpr uint16_t kLeafTag = 0x85FF;
constexpr uint16_t kMakerNote = 0x927C;
constexpr uint16_t kCanonPreview = 0x0081;

constexpr uint32_t kMinText = 5;
constexpr uint32_t kMaxText = 64;
constexpr uint64_t kMaxByteCountList = 65536;
constexpr uint64_t kMaxSubIfdList = 1024;
constexpr uint64_t kMaxImageEnd = 2147483648ull;
constexpr uint32_t kSonyNoteAt = 1024;
constexpr uint32_t kSonyNoteSearch = 972;
constexpr uint32_t kSonyEndAt = 48;
constexpr uint32_t kJpegCompression = 6;
}  // namespace

// end_ only grows. With end_ 5000 and limit_ 8000: 4000 succeeds and leaves it, 7000 moves it, and
// 9000 fails.
bool TiffMeasure::extend(uint64_t p) {
  if (p <= end_) return true;
  if (p > limit_) return false;
  end_ = p;
  return true;
}

bool TiffMeasure::directory(uint64_t offset, uint32_t& next) { return directoryOf(Kind::Image, offset, next); }

// Decodes one 12-byte entry in the file's byte order. A type outside 1 to 12 rejects the entry and
// with it the directory. valueSize is computed in 64 bits, so any 32-bit count times the table's
// size cannot overflow.
bool TiffMeasure::entryOf(const uint8_t* raw, Entry& entry) const {
  const ConstArray view(raw, kEntry);
  entry.raw = raw;
  entry.tag = order_.u16(view, 0);
  entry.type = order_.u16(view, 2);
  entry.count = order_.u32(view, 4);
  entry.value = order_.u32(view, 8);
  if (entry.type == 0 || entry.type > 12) return false;
  entry.valueSize = uint64_t{kTypeSizes[entry.type]} * entry.count;
  return true;
}

// A value of at most 4 bytes sits in the entry's own field; a larger one is read at the offset the
// field holds. A SHORT is read as 16 bits and any other type as 32.
bool TiffMeasure::firstValue(const Entry& entry, uint32_t& value) {
  const ConstArray field(entry.raw + 8, 4);
  if (entry.valueSize <= 4) {
    value = entry.type == kShort ? order_.u16(field, 0) : order_.u32(field, 0);
    return true;
  }
  uint8_t bytes[4];
  const size_t size = entry.type == kShort ? 2 : 4;
  if (!source_.read(entry.value, bytes, size)) return false;
  value = size == 2 ? order_.u16(ConstArray(bytes, 4), 0) : order_.u32(ConstArray(bytes, 4), 0);
  return true;
}

// Only ASCII entries of 5 to 64 bytes are read. Their count always exceeds the 4-byte field, so
// the text is taken from the offset. Trailing NULs are dropped; a failure here fails the
// directory.
bool TiffMeasure::readText(const Entry& entry, std::string& text) {
  if (entry.type != kAscii || entry.count < kMinText || entry.count > kMaxText) return false;
  char bytes[kMaxText];
  if (!source_.read(entry.value, bytes, entry.count)) return false;
  size_t length = entry.count;
  while (length > 0 && bytes[length - 1] == '\0') --length;
  text.assign(bytes, length);
  return true;
}

bool TiffMeasure::directoryOf(Kind kind, uint64_t offset, uint32_t& next) {
  if (++directories_ > kMaxDirectories) return false;
  uint8_t countBytes[2];
  if (!source_.read(offset, countBytes, 2)) return false;
  const uint16_t count = order_.u16(ConstArray(countBytes, 2), 0);
  if (count > kMaxEntries) return false;
  // The entries end 2 + 12 per entry after the count: 10 entries at offset 8 end at 130. The read
  // also takes the 4-byte next-directory offset after them.
  const uint64_t entriesEnd = offset + 2 + uint64_t{kEntry} * count;
  if (!extend(entriesEnd)) return false;
  std::vector<uint8_t> bytes(size_t{kEntry} * count + 4);
  if (!source_.read(offset + 2, bytes.data(), bytes.size())) return false;
  next = order_.u32(ConstArray(bytes.data(), static_cast<uint32_t>(bytes.size())), kEntry * count);

  std::vector<Entry> entries;
  Found image;
  std::vector<uint16_t> seen;
  for (uint16_t i = 0; i < count; ++i) {
    Entry entry{};
    if (!entryOf(bytes.data() + size_t{kEntry} * i, entry)) return false;
    // Entries with tag 0 are skipped without extending the end.
    if (entry.tag == 0) continue;
    if (entry.valueSize > 4 && !extend(uint64_t{entry.value} + entry.valueSize)) return false;
    entries.push_back(entry);
    if (kind == Kind::SizeOnly) continue;
    if (kind == Kind::CanonNote) {
      if (entry.tag == kCanonPreview && entry.type == kLong && !canonNote(entry.value)) return false;
      continue;
    }
    if (kind == Kind::Exif) {
      if (entry.tag == kMakerNote && entry.valueSize > 4 && !makerNote(entry)) return false;
      continue;
    }
    if (!imageEntry(entry, image, seen)) return false;
  }
  // Only Image directories yield an image; the others only extend the end and follow their notes.
  if (kind != Kind::Image) return true;

  if (make_ == "Eastman Kodak Company" && model_ == "Digital Camera 40") {
    if (!kodakDc40(entries, image)) return false;
  } else if (make_ == "SONY" && model_ == "DSC-F828" && image.offset < 0) {
    image.offset = 862144;  // this camera leaves its raw data's offset out
  }
  return addImage(image);
}

bool TiffMeasure::imageEntry(const Entry& entry, Found& image, std::vector<uint16_t>& seen) {
  // A second entry with the same tag in one directory fails the measurement, so two widths or
  // offset lists cannot contradict each other.
  auto once = [&](uint16_t tag) {
    if (std::find(seen.begin(), seen.end(), tag) != seen.end()) return false;
    seen.push_back(tag);
    return true;
  };
  uint32_t value = 0;
  switch (entry.tag) {
    case kImageWidth:
    case kImageLength:
      if ((entry.type != kShort && entry.type != kLong) || entry.count != 1 || !once(entry.tag)) return false;
      firstValue(entry, value);
      (entry.tag == kImageWidth ? image.width : image.height) = value;
      return true;
    case kBitsPerSample:
      if (entry.type != kShort || entry.count < 1 || !once(entry.tag) || !firstValue(entry, value)) return false;
      image.bits = value;
      image.samples = entry.count;
      return true;
    case kCompression:
      if (entry.type != kShort || entry.count != 1 || !once(entry.tag)) return false;
      firstValue(entry, value);
      image.compression = value;
      return true;
    case kMake:
      return readText(entry, make_);
    case kModel:
      return readText(entry, model_);
    case kStripOffsets:
      if ((entry.type != kShort && entry.type != kLong) || !once(entry.tag)) return false;
      // A value small enough to sit in the field must be a single one: two SHORTs (valueSize 4,
      // count 2) or a count of 0 fail. Only the first strip's offset is kept.
      if (entry.valueSize <= 4 && entry.count != 1) return false;
      if (!firstValue(entry, value)) return false;
      image.offset = value;
      return true;
    case kStripByteCounts: {
      if (entry.type != kLong || !once(entry.tag)) return false;
      // A single LONG count is the value itself. A list is summed, and addImage takes the first
      // offset plus this sum as the image's end: counts 100, 200 and 300 give 600. The list may
      // hold at most 16384 counts (65536 bytes).
      if (entry.count == 1) {
        image.size = entry.value;
        return true;
      }
      if (entry.valueSize > kMaxByteCountList) return false;
      std::vector<uint8_t> list(entry.valueSize);
      if (!source_.read(entry.value, list.data(), list.size())) return false;
      uint64_t sum = 0;
      for (uint32_t i = 0; i < entry.count; ++i) sum += order_.u32(ConstArray(list.data(), static_cast<uint32_t>(list.size())), 4 * i);
      image.size = static_cast<int64_t>(sum);
      return true;
    }
    case kJpegOffset:
    // These are not checked by once, so a later entry overrides an earlier one and the strip
    // fields.
    case kJpegLength:
      if (entry.type != kLong || entry.count != 1) return false;
      (entry.tag == kJpegOffset ? image.offset : image.size) = entry.value;
      return true;
    case kSubIfds:
      return entry.type == kLong && subDirectories(entry);
    case kExifIfd: {
      if (entry.type != kLong || entry.count != 1) return false;
      uint32_t ignored;
      return directoryOf(Kind::Exif, entry.value, ignored);
    }
    case kKodakIfd: {
      // The tag is ignored unless the make is exactly "Kodak"; then its directory only extends the
      // end.
      if (make_ != "Kodak") return true;
      if (entry.type != kLong || entry.count != 1) return false;
      uint32_t ignored;
      return directoryOf(Kind::SizeOnly, entry.value, ignored);
    }
    case kLeafTag:
      // A Leaf tag after a Make entry fails the directory.
      if (!make_.empty()) return false;
      make_ = "Leaf";
      return true;
    default:
      return true;
  }
}

bool TiffMeasure::subDirectories(const Entry& entry) {
  uint32_t ignored;
  if (entry.count <= 1 && make_.rfind("SONY", 0) == 0 && model_ == "DSLR-A100") return sonyA100Note(entry);
  // An out-of-line list is at most 1024 bytes, or 256 offsets, and each offset is walked as an
  // Image directory. A count of 0 fails outside the branch above.
  if (entry.count > 1) {
    if (entry.valueSize > kMaxSubIfdList) return false;
    std::vector<uint8_t> list(entry.valueSize);
    if (!source_.read(entry.value, list.data(), list.size())) return false;
    for (uint32_t i = 0; i < entry.count; ++i) {
      if (!directoryOf(Kind::Image, order_.u32(ConstArray(list.data(), static_cast<uint32_t>(list.size())), 4 * i), ignored))
        return false;
    }
    return true;
  }
  return entry.count == 1 && directoryOf(Kind::Image, entry.value, ignored);
}

bool TiffMeasure::sonyA100Note(const Entry& entry) {
  // This camera's sub-directory entry points at its raw data, whose length
  // only the maker's own block at 1,024 tells.
  uint8_t block[kSonyNoteAt];
  if (!source_.read(kSonyNoteAt, block, sizeof block)) return false;
  // The search stops at 972 so that the 4-byte value at i + 48 still lies within the 1024-byte
  // block. An end past limit_ is ignored, and the note still succeeds.
  for (uint32_t i = 0; i < kSonyNoteSearch; ++i) {
    if (std::memcmp(block + i, "MLT0", 4) != 0) continue;
    const uint64_t end = uint64_t{le32(ConstArray(block, sizeof block), i + kSonyEndAt)} + entry.value;
    if (end <= limit_) extend(end);
    break;
  }
  return true;
}

bool TiffMeasure::makerNote(const Entry& entry) {
  // Canon notes, or any note when canonNotes_ is set, are walked as CanonNote directories. For
  // Samsung, two big-endian 32-bit values 8 bytes into the note add up to an end. Other makes
  // leave the end as it is.
  if (make_ == "Canon" || canonNotes_) {
    uint32_t ignored;
    return directoryOf(Kind::CanonNote, entry.value, ignored);
  }
  if (make_ == "SAMSUNG TECHWIN") {
    uint8_t pair[8];
    if (!source_.read(uint64_t{entry.value} + 8, pair, sizeof pair)) return false;
    const ConstArray view(pair, sizeof pair);
    return extend(uint64_t{be32(view, 0)} + be32(view, 4));
  }
  return true;
}

bool TiffMeasure::canonNote(uint64_t offset) {
  if (offset >= reader().size()) return false;
  // The window on the whole reader runs from the preview's offset up to limit_, so the JPEG module
  // measures the preview as a file of its own.
  dt::ReaderReader window(reader());
  if (!window.setRange(offset, limit_ - offset)) return false;
  FileModuleJpeg jpeg;
  FoundFile preview;
  // A preview that cannot be measured leaves the end where the note's values put it.
  if (jpeg.analyze(window, preview)) return extend(offset + preview.size);
  return true;
}

bool TiffMeasure::kodakDc40(const std::vector<Entry>& entries, Found& image) {
  const Entry* found[5] = {};
  const uint16_t tags[5] = {kImageWidth, kImageLength, kBitsPerSample, kCompression, kStripOffsets};
  // The last entry with each tag wins, and all five must be present. The pointers stay valid
  // because entries is not changed while they are used.
  for (const Entry& entry : entries) {
    for (int i = 0; i < 5; ++i) {
      if (entry.tag == tags[i]) found[i] = &entry;
    }
  }
  for (const Entry* entry : found) {
    if (!entry) return false;
  }
  // This camera writes these fields big endian whatever the file's byte order says.
  auto be16At = [](const Entry* e, uint32_t at) { return be16(ConstArray(e->raw, kEntry), at); };
  image.width = be16At(found[0], 10);
  image.height = be16At(found[1], 10);
  image.offset = be32(ConstArray(found[4]->raw, kEntry), 8);
  image.compression = be16At(found[3], 10);
  // More than two values do not fit the field, so the first is read at the offset stored big
  // endian there, and that value itself little endian.
  if (found[2]->count > 2) {
    uint8_t bits[2];
    if (!source_.read(be32(ConstArray(found[2]->raw, kEntry), 8), bits, 2)) return false;
    image.bits = le16(ConstArray(bits, 2), 0);
  } else {
    image.bits = be16At(found[2], 10);
  }
  return true;
}

bool TiffMeasure::jpegHeader(Found& image) {
  uint64_t pos = static_cast<uint64_t>(image.offset);
  uint8_t bytes[8];
  // Walks the segments from the start marker: reaching 0xDA first returns true with the fields
  // unchanged. 0xC0 or 0xC3 give bits, height, width and samples.
  if (!source_.read(pos, bytes, 2) || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
  pos += 2;
  for (;;) {
    if (!source_.read(pos, bytes, 4) || bytes[0] != 0xFF) return false;
    const uint8_t marker = bytes[1];
    if (marker == 0xDA) return true;
    if (marker == 0xC0 || marker == 0xC3) {
      if (!source_.read(pos + 4, bytes, 6)) return false;
      image.bits = bytes[0];
      image.height = be16(ConstArray(bytes, 6), 1);
      image.width = be16(ConstArray(bytes, 6), 3);
      image.samples = bytes[5];
      return true;
    }
    const uint16_t length = be16(ConstArray(bytes, 4), 2);
    if (length < 2) return false;
    // A segment's length counts its own 2 bytes, so a length of 16 at pos puts the next marker at
    // pos + 18.
    pos += 2 + uint64_t{length};
  }
}

bool TiffMeasure::addImage(const Found& found) {
  // A negative offset means the directory described no image, which is not an error.
  if (found.offset < 0) return true;
  Found image = found;
  if (image.width < 0 || image.height < 0 || image.bits < 0 || image.samples < 0) {
    if (!jpegHeader(image)) return false;
    // Compression is set to 6 even when the header held no frame; the missing fields then fail the
    // check below.
    image.compression = kJpegCompression;
  }
  if (image.compression < 0) image.compression = 0;
  if (image.size < 0 || image.width < 0 || image.height < 0 || image.bits < 0 || image.samples < 0) return false;
  if (images_.size() >= kMaxImages) return false;
  const uint64_t imageEnd = static_cast<uint64_t>(image.offset) + static_cast<uint64_t>(image.size);
  // Offset 1000 and size 5000 extend the end to 6000. An end at or beyond 2^31 fails, as does one
  // past limit_.
  if (imageEnd >= kMaxImageEnd || !extend(imageEnd)) return false;
  images_.push_back(TiffImage{static_cast<uint64_t>(image.offset), static_cast<uint64_t>(image.size),
                              static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height),
                              static_cast<uint32_t>(image.bits), static_cast<uint32_t>(image.samples),
                              static_cast<uint32_t>(image.compression)});
  return true;
}

}  // namespace cbr
