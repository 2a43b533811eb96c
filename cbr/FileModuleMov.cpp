#include "cbr/FileModuleMov.h"

#include <cstring>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint64_t kAtomHeader = 8;
constexpr uint64_t kLargeAtomHeader = 16;
constexpr uint64_t kMinSize = 1024;
constexpr uint64_t kBrandAt = 16;  // first compatible brand of the ftyp atom

bool topLevelAtom(const uint8_t* type) {
  static constexpr const char* kTypes[] = {"moov", "free", "wide", "mdat", "ftyp", "pnot", "PICT", "uuid", "skip"};
  for (const char* known : kTypes) {
    if (std::memcmp(type, known, 4) == 0) return true;
  }
  return false;
}

bool isoBrand(const uint8_t* brand) {
  static constexpr const char* kBrands[] = {"iso", "mp4", "mp7", "3gp", "mmp4", "avc1", "msnv", "nds", "ndx"};
  for (const char* known : kBrands) {
    if (startsWithNoCase(brand, 4, known)) return true;
  }
  return false;
}
}  // namespace

bool FileModuleMov::check(const uint8_t* data, size_t length) {
  if (length < kAtomHeader) return false;
  const uint8_t* type = data + 4;
  return std::memcmp(type, "skip", 4) == 0 || std::memcmp(type, "ftyp", 4) == 0 || std::memcmp(type, "mdat", 4) == 0 ||
         std::memcmp(type, "pnot", 4) == 0 || std::memcmp(type, "moov", 4) == 0;
}

bool FileModuleMov::analyze(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  uint64_t pos = 0;
  unsigned atoms = 0;
  while (pos + kAtomHeader < reader.size()) {
    uint8_t atom[kLargeAtomHeader];
    if (!source.read(pos, atom, kAtomHeader)) return false;
    if (!topLevelAtom(atom + 4)) break;
    const ConstArray view(atom, sizeof atom);
    uint64_t size = be32(view, 0);
    ++atoms;
    if (size == 0) {  // runs to the end of the file; its length was never written
      pos += kAtomHeader;
      break;
    }
    if (size == 1) {
      if (!source.read(pos + kAtomHeader, atom + kAtomHeader, 8)) return false;
      size = be64(view, kAtomHeader);
      // A 64-bit size smaller than its own header would never move the walk on.
      if (size < kLargeAtomHeader) return false;
    } else if (size < kAtomHeader) {
      return false;
    }
    if (size > reader.size() - pos) {  // past the window: the size check below rejects it
      pos = reader.size() + 1;
      break;
    }
    pos += size;
  }
  if (atoms < 2 || pos < kMinSize || pos > reader.size()) return false;
  uint8_t brand[4];
  if (!source.read(kBrandAt, brand, sizeof brand)) return false;
  file.reset();
  file.size = pos;
  file.setType(isoBrand(brand) ? "mp4" : "mov");
  return true;
}

}  // namespace cbr
