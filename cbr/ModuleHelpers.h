#pragma once
// What every file-type module shares: text conversion of the 8-bit and UTF-16
// names formats store, byte-order reads over bounds-checked views, the two
// time encodings, the camera trailer, and the guard that turns a bounds fault
// of a view into a rejected candidate.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "cbr/FoundFile.h"
#include "main/Array.h"
#include "storage/Reader.h"

namespace cbr {

// Converts with fallback (unconvertible characters become escapes); when the
// bytes are broken, the valid leading part; when even that fails, "".
// "UTF16" stands for UTF-16 little endian.
std::string toUtf8(const void* bytes, size_t length, const std::string& charset);

inline uint16_t le16(ConstArray view, uint32_t offset) { return view.u16(offset); }
inline uint32_t le32(ConstArray view, uint32_t offset) { return view.u32(offset); }
inline uint64_t le64(ConstArray view, uint32_t offset) { return view.u64(offset); }
inline uint16_t be16(ConstArray view, uint32_t offset) { return static_cast<uint16_t>(view.be(offset, 2)); }
inline uint32_t be32(ConstArray view, uint32_t offset) { return static_cast<uint32_t>(view.be(offset, 4)); }
inline uint64_t be64(ConstArray view, uint32_t offset) { return view.be(offset, 8); }

// Reads in a byte order chosen at run time (TIFF and its relatives).
struct ByteOrder {
  bool bigEndian = false;
  uint16_t u16(ConstArray view, uint32_t offset) const { return bigEndian ? be16(view, offset) : le16(view, offset); }
  uint32_t u32(ConstArray view, uint32_t offset) const { return bigEndian ? be32(view, offset) : le32(view, offset); }
};

// The time conversions of main/FileTime.h with the modules' -1 for no time.
// MS-DOS date (high half) and time (low half), as local time on that date's
// daylight-saving rules; -1 when a field is out of range.
int64_t dosTime(uint32_t value);
// Windows file time; -1 before 1970 or past what a 32-bit time holds.
int64_t fileTime(uint64_t value);

// Some cameras append 2,060 bytes ending in "cbipcbbl" to their images.
inline constexpr uint64_t kCameraTrailerSize = 2060;
uint64_t trailerEnd(dt::Reader& reader, uint64_t end);

// Sets "time" when seconds is a valid time (not -1).
void setTimeIfKnown(FoundFile& file, int64_t seconds);

// true when offset + length lies inside the candidate's window.
inline bool fits(const dt::Reader& reader, uint64_t offset, uint64_t length) {
  return offset <= reader.size() && length <= reader.size() - offset;
}

// Case-insensitive comparison of the first text.size() bytes at data (ASCII only).
bool startsWithNoCase(const uint8_t* data, size_t length, const std::string& text);

// Runs a measurement; a bounds fault of a byte view (hostile lengths and
// offsets) rejects the candidate instead of leaving the module.
template <class Measure>
bool rejectOnBoundsFault(Measure&& measure) {
  try {
    return measure();
  } catch (const std::out_of_range&) {
    return false;
  }
}

}  // namespace cbr
