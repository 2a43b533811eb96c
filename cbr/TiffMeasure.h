#pragma once
// Measures how far a TIFF file reaches: the furthest byte that any directory,
// value or image refers to. Camera raw files keep their data wherever their
// directories point, so this is the only way to find their end.
#include <cstdint>
#include <string>
#include <vector>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

struct TiffImage {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitsPerSample = 0;
  uint32_t samplesPerPixel = 0;
  uint32_t compression = 0;
};

class TiffMeasure {
 public:
  static constexpr uint64_t kHeader = 8;
  static constexpr unsigned kMaxDirectories = 1000;
  static constexpr size_t kMaxImages = 1000;

  TiffMeasure(dt::Reader& reader, bool bigEndian) : source_(reader), limit_(reader.size()) { order_.bigEndian = bigEndian; }

  // The furthest byte so far moves to p; false when p lies beyond the window.
  bool extend(uint64_t p);
  // Measures a directory and its values, images and sub-directories; next gets
  // the offset of the following directory in the chain.
  bool directory(uint64_t offset, uint32_t& next);

  uint64_t end() const { return end_; }
  uint64_t limit() const { return limit_; }
  dt::Reader& reader() { return source_.reader(); }
  bool readAt(uint64_t offset, void* out, size_t length) { return source_.read(offset, out, length); }
  const std::string& make() const { return make_; }
  const std::string& model() const { return model_; }
  const std::vector<TiffImage>& images() const { return images_; }
  void setCanonNotes() { canonNotes_ = true; }

 private:
  // What a directory is measured for.
  enum class Kind { Image, Exif, SizeOnly, CanonNote };
  struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;      // the 4-byte field as a number in the file's byte order
    const uint8_t* raw;  // the 12 entry bytes
    uint64_t valueSize;
  };

  bool directoryOf(Kind kind, uint64_t offset, uint32_t& next);
  // Image values of one directory; -1 while unknown.
  struct Found {
    int64_t offset = -1, size = -1, width = -1, height = -1, bits = -1, samples = -1, compression = -1;
  };

  bool entryOf(const uint8_t* raw, Entry& entry) const;
  bool imageEntry(const Entry& entry, Found& image, std::vector<uint16_t>& seen);
  bool subDirectories(const Entry& entry);
  bool makerNote(const Entry& entry);
  bool canonNote(uint64_t offset);
  bool readText(const Entry& entry, std::string& text);
  bool firstValue(const Entry& entry, uint32_t& value);
  bool kodakDc40(const std::vector<Entry>& entries, Found& image);
  bool jpegHeader(Found& image);
  bool sonyA100Note(const Entry& entry);
  bool addImage(const Found& image);

  ByteSource source_;
  ByteOrder order_;
  uint64_t end_ = kHeader;
  uint64_t limit_;
  unsigned directories_ = 0;
  std::vector<TiffImage> images_;
  std::string make_;
  std::string model_;
  bool canonNotes_ = false;
};

}  // namespace cbr
