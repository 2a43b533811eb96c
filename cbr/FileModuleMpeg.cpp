/*
 * Measures an MPEG program or video stream that opens with a pack or sequence header start code.
 * analyze scans for 00 00 01 start codes and ends the file at the matching end code. Without one,
 * it sizes the file one gap past the last start code seen, capped at the window.
 */
#include "cbr/FileModuleMpeg.h"

#include <algorithm>
#include <cstring>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint8_t kSequenceHeader = 0xB3;  // a bare video stream
constexpr uint8_t kPackHeader = 0xBA;      // a program stream
constexpr uint8_t kSequenceEnd = 0xB7;
constexpr uint8_t kProgramEnd = 0xB9;
constexpr size_t kPiece = 1 << 20;
// A stream with no start code for this long has ended.
constexpr uint64_t kGap = 1 << 20;

bool startCode(const uint8_t* data, uint8_t& code) {
  if (data[0] != 0 || data[1] != 0 || data[2] != 1) return false;
  code = data[3];
  return true;
}
}  // namespace

bool FileModuleMpeg::check(const uint8_t* data, size_t length) {
  uint8_t code;
  return length >= 4 && startCode(data, code) && (code == kSequenceHeader || code == kPackHeader);
}

bool FileModuleMpeg::analyze(dt::Reader& reader, FoundFile& file) {
  uint8_t first[4];
  uint8_t firstCode;
  if (!fits(reader, 0, 4) || !reader.read(0, first, 4) || !startCode(first, firstCode)) return false;
  // A sequence header pairs with the sequence end code, a pack header with the program end code.
  const uint8_t endCode = firstCode == kSequenceHeader ? kSequenceEnd : kProgramEnd;
  uint64_t last = 0;
  PieceScan scan(reader, 0, reader.size(), kPiece, 3);
  while (scan.next()) {
    if (scan.position() > last + kGap) break;
    const uint8_t* data = scan.data();
    const size_t length = scan.length();
    for (size_t i = 2; i + 1 < length;) {
      const void* one = std::memchr(data + i, 1, length - 1 - i);
      if (!one) break;
      i = static_cast<size_t>(static_cast<const uint8_t*>(one) - data);
      if (data[i - 1] == 0 && data[i - 2] == 0) {
        // For example, a 1 at i = 10 in the piece at 0x100000 gives last = 0x100008, and an end
        // code there makes the size 0x10000C.
        last = scan.position() + i - 2;
        if (data[i + 1] == endCode) {
          file.reset();
          file.size = last + 4;
          file.setType("mpeg");
          return true;
        }
      }
      ++i;
    }
  }
  if (scan.failed()) return false;
  const uint64_t size = std::min(last + kGap, reader.size());
  // Without an end code, a window shorter than one gap is rejected.
  if (size < kGap) return false;
  file.reset();
  file.size = size;
  file.setType("mpeg");
  return true;
}

}  // namespace cbr
