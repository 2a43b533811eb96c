#pragma once
// Small stand-ins for file-type modules and the Source, enough to drive the
// content scanner through its module paths.
#include <cstring>
#include <vector>

#include "cbr/FileModule.h"
#include "cbr/Scanner.h"

namespace testcbr {

class MemoryReader : public dt::Reader {
 public:
  explicit MemoryReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) { setSize(bytes_.size()); }
  bool read(uint64_t offset, void* buffer, uint64_t length) override {
    if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
    std::memcpy(buffer, bytes_.data() + offset, length);
    return true;
  }

 private:
  const std::vector<uint8_t>& bytes_;
};

// A made-up format: "STRM", then the file's length as 32-bit little endian.
// It measures through the reader it is given, so the scanner's window is exercised.
class LengthModule : public cbr::FileModule {
 public:
  bool check(const uint8_t* data, size_t length) override {
    return length >= 8 && std::memcmp(data, "STRM", 4) == 0;
  }
  bool analyze(dt::Reader& reader, FoundFile& file) override {
    windowSizes.push_back(reader.size());
    uint8_t header[8];
    if (!reader.read(0, header, sizeof header)) return false;
    uint32_t length = header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24;
    // The last byte must be readable too: a length past the window is not this format.
    uint8_t last;
    if (length < 8 || !reader.read(length - 1, &last, 1)) return false;
    file.reset();
    file.size = length;
    file.setType("strm");
    file.setName("stream");
    return true;
  }
  std::vector<uint64_t> windowSizes;
};

struct Found {
  uint64_t offset;
  uint64_t size;
  std::string type;
  bool operator==(const Found&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << "{" << f.offset << ", " << f.size << ", " << f.type << "}";
}

class Collect : public cbr::Scanner::Callback {
 public:
  void found(const FoundFile& file) override {
    files.push_back({file.offset, file.size, file.type()});
    names.push_back(file.name());
  }
  std::vector<Found> files;
  std::vector<std::string> names;
};

// Feeds an image sector by sector the way the Deep Scan does: every sector with
// up to three following sectors in view, then the end of the range.
inline void feed(cbr::Scanner& scanner, const std::vector<uint8_t>& image) {
  const size_t sectors = image.size() / 512;
  for (size_t s = 0; s < sectors; ++s) {
    size_t held = std::min<size_t>(4, sectors - s);
    scanner.scanSector(s * 512, image.data() + s * 512, held * 512);
  }
  scanner.finish(sectors * 512);
}

}  // namespace testcbr
