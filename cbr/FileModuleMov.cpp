#include "cbr/FileModuleMov.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint64_t kAtomHeader = 8;
constexpr uint64_t kLargeAtomHeader = 16;
// Without a brand that names the format, a short walk of two atoms is too
// easily made by chance; a branded picture or sound with its media data may be
// a few hundred bytes.
constexpr uint64_t kMinSize = 1024;
constexpr uint64_t kBrandAt = 16;      // first compatible brand of the ftyp atom
constexpr uint64_t kMaxBrands = 64;    // compatible brands looked at

bool topLevelAtom(const uint8_t* type) {
  static constexpr const char* kTypes[] = {"moov", "free", "wide", "mdat", "ftyp", "pnot", "PICT", "uuid", "skip",
                                           "meta", "moof", "mfra", "sidx", "ssix", "styp", "emsg", "prft", "pdin"};
  for (const char* known : kTypes) {
    if (std::memcmp(type, known, 4) == 0) return true;
  }
  return false;
}

bool brandIn(const uint8_t* brand, std::initializer_list<const char*> brands) {
  for (const char* known : brands) {
    if (std::memcmp(brand, known, 4) == 0) return true;
  }
  return false;
}

// The type a brand names by itself, or nullptr for the generic brands that
// only say which edition of the box format the file follows.
const char* typeOfBrand(const uint8_t* brand) {
  if (brandIn(brand, {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs"})) return "heic";
  if (brandIn(brand, {"avif", "avis"})) return "avif";
  if (brandIn(brand, {"M4A ", "M4B ", "M4P "})) return "m4a";
  if (std::memcmp(brand, "3g", 2) == 0) return "3gp";
  if (brandIn(brand, {"qt  "})) return "mov";
  if (brandIn(brand, {"M4V ", "M4VH", "M4VP", "avc1", "dash", "mmp4", "msnv", "f4v ", "mp71", "MSNV"})) return "mp4";
  if (startsWithNoCase(brand, 4, "nds") || startsWithNoCase(brand, 4, "ndx")) return "mp4";
  return nullptr;
}

// The brands QuickTime-era writers and cameras put at the place of the first
// compatible brand; case does not matter to them.
bool isoBrand(const uint8_t* brand) {
  static constexpr const char* kBrands[] = {"iso", "mp4", "mp7", "3gp", "mmp4", "avc1", "msnv", "nds", "ndx"};
  for (const char* known : kBrands) {
    if (startsWithNoCase(brand, 4, known)) return true;
  }
  return false;
}

bool genericBrand(const uint8_t* brand) {
  return brandIn(brand, {"isom", "iso2", "iso3", "iso4", "iso5", "iso6", "iso7", "iso8", "iso9", "mp41", "mp42",
                         "mif1", "msf1", "miaf"});
}

// hvc1 is not a brand of its own but marks HEVC-coded HEIF when the major brand is generic.
const char* typeOfCompatible(const uint8_t* brand) {
  if (brandIn(brand, {"hvc1"})) return "heic";
  return typeOfBrand(brand);
}

// "" when the file starts without an ftyp atom.
std::string typeOfFtyp(ByteSource& source, uint64_t ftypSize) {
  uint8_t major[4];
  if (ftypSize < kBrandAt || !source.read(8, major, sizeof major)) return "";
  if (const char* type = typeOfBrand(major)) return type;
  const uint64_t brands = std::min((ftypSize - kBrandAt) / 4, kMaxBrands);
  const bool generic = genericBrand(major);
  // A picture sequence may list its still-image brand before the specific one: the
  // first specific compatible brand decides, the picture brands ahead of the others.
  const char* found = nullptr;
  for (uint64_t i = 0; generic && i < brands; ++i) {
    uint8_t brand[4];
    if (!source.read(kBrandAt + 4 * i, brand, sizeof brand)) break;
    const char* type = typeOfCompatible(brand);
    if (!type) continue;
    if (std::strcmp(type, "heic") == 0 || std::strcmp(type, "avif") == 0) return type;
    if (!found) found = type;
  }
  if (found) return found;
  if (generic) return "mp4";
  uint8_t first[4];
  return source.read(kBrandAt, first, sizeof first) && isoBrand(first) ? "mp4" : "mov";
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
  uint64_t ftypSize = 0;
  bool movie = false;
  bool media = false;
  while (pos + kAtomHeader < reader.size()) {
    uint8_t atom[kLargeAtomHeader];
    if (!source.read(pos, atom, kAtomHeader)) return false;
    if (!topLevelAtom(atom + 4)) break;
    // Only the first atom is an ftyp and a file has one movie atom: another one
    // is the next file, written right after this one.
    const bool ftyp = std::memcmp(atom + 4, "ftyp", 4) == 0;
    const bool moov = std::memcmp(atom + 4, "moov", 4) == 0;
    if ((ftyp && pos != 0) || (moov && movie)) break;
    movie = movie || moov;
    media = media || std::memcmp(atom + 4, "mdat", 4) == 0;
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
    if (ftyp) ftypSize = size;
    pos += size;
  }
  if (atoms < 2 || pos > reader.size()) return false;
  std::string type = typeOfFtyp(source, ftypSize);
  const bool branded = !type.empty() && type != "mov" && type != "mp4";
  if (pos < kMinSize && !(branded && media)) return false;
  // A picture's coded data follows its item boxes; a walk that stops before it
  // met the end of the window, not of the file.
  if ((type == "heic" || type == "avif") && !media) return false;
  if (type.empty()) {
    // Files without ftyp: the old QuickTime layout, unless an ISO brand sits where ftyp would hold one.
    uint8_t brand[4];
    if (!source.read(kBrandAt, brand, sizeof brand)) return false;
    type = isoBrand(brand) ? "mp4" : "mov";
  }
  file.reset();
  file.size = pos;
  file.setType(type);
  return true;
}

}  // namespace cbr
