#include "cbr/FileModuleElf.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint8_t kMagic[4] = {0x7F, 'E', 'L', 'F'};
constexpr size_t kIdentClass = 4;
constexpr size_t kIdentData = 5;
constexpr size_t kIdentVersion = 6;

constexpr uint16_t kTypeRelocatable = 1;
constexpr uint16_t kTypeExecutable = 2;
constexpr uint16_t kTypeShared = 3;

constexpr uint32_t kSegmentLoad = 1;
constexpr uint32_t kSegmentDynamic = 2;
constexpr uint32_t kSegmentInterpreter = 3;
constexpr uint64_t kDynamicEnd = 0;
constexpr uint64_t kDynamicStrings = 5;
constexpr uint64_t kDynamicSoname = 14;
// Enough loaded segments to map the dynamic strings of any real library.
constexpr size_t kMostMappedSegments = 64;
constexpr size_t kLongestSoname = 255;
// Real dynamic sections hold a few dozen entries.
constexpr uint64_t kMostDynamicEntries = 4096;
constexpr uint32_t kSectionNull = 0;
constexpr uint32_t kSectionNoBits = 8;

// Counts that do not fit the header's 16 bits live in the first section header.
constexpr uint16_t kManySegments = 0xFFFF;
constexpr uint16_t kSectionIndexEscape = 0xFFFF;
// Far more sections or segments than any linker writes, and still a bounded walk.
constexpr uint64_t kMostSections = 1u << 22;

struct Layout {
  bool wide = false;  // 64-bit class
  uint32_t headerSize, segmentEntry, sectionEntry;
};
constexpr Layout kNarrow{false, 52, 32, 40};
constexpr Layout kWide{true, 64, 56, 64};

// Reads in the file's own byte order and class from a bounds-checked view.
struct Fields {
  ByteOrder order;
  bool wide;
  uint16_t u16(ConstArray v, uint32_t at) const { return order.u16(v, at); }
  uint32_t u32(ConstArray v, uint32_t at) const { return order.u32(v, at); }
  uint64_t u64(ConstArray v, uint32_t at) const {
    const uint64_t low = order.u32(v, order.bigEndian ? at + 4 : at);
    const uint64_t high = order.u32(v, order.bigEndian ? at : at + 4);
    return high << 32 | low;
  }
  // An address or offset field: 4 bytes in the narrow class, 8 in the wide one.
  uint64_t word(ConstArray v, uint32_t narrowAt, uint32_t wideAt) const {
    return wide ? u64(v, wideAt) : u32(v, narrowAt);
  }
};

bool extentEnd(uint64_t offset, uint64_t length, uint64_t window, uint64_t& end) {
  if (offset > window || length > window - offset) return false;
  end = std::max(end, offset + length);
  return true;
}

struct Extent {
  uint64_t address, offset, length;
};

// A library's own name (DT_SONAME) from its dynamic section, where the string
// table is known only by its address in memory. "" when anything is missing
// or odd: the name is a courtesy, the measurement does not depend on it.
std::string soname(ByteSource& source, const Fields& f, const Extent& dynamic, const std::vector<Extent>& loads) {
  const uint32_t entrySize = f.wide ? 16 : 8;
  uint64_t stringsAddress = 0, nameAt = 0;
  bool haveStrings = false, haveName = false;
  const uint64_t entries = std::min<uint64_t>(dynamic.length / entrySize, kMostDynamicEntries);
  for (uint64_t i = 0; i < entries; ++i) {
    ConstArray entry;
    if (!source.view(dynamic.offset + i * entrySize, entrySize, entry)) return std::string();
    const uint64_t tag = f.word(entry, 0, 0);
    const uint64_t value = f.word(entry, 4, 8);
    if (tag == kDynamicEnd) break;
    if (tag == kDynamicStrings) {
      stringsAddress = value;
      haveStrings = true;
    } else if (tag == kDynamicSoname) {
      nameAt = value;
      haveName = true;
    }
  }
  if (!haveStrings || !haveName) return std::string();
  for (const Extent& load : loads) {
    if (stringsAddress < load.address || stringsAddress - load.address >= load.length) continue;
    const uint64_t within = stringsAddress - load.address;
    if (nameAt >= load.length - within) return std::string();
    char text[kLongestSoname + 1];
    const uint64_t at = load.offset + within + nameAt;
    const uint64_t room = source.size() - std::min(source.size(), at);
    const size_t length = static_cast<size_t>(std::min<uint64_t>(sizeof text, room));
    if (!source.read(at, text, length)) return std::string();
    std::string name;
    for (size_t i = 0; i < length; ++i) {
      if (text[i] == '\0') return name;
      // Names are plain file names; anything else is not worth showing.
      if (text[i] <= ' ' || text[i] > '~' || text[i] == '/') return std::string();
      name += text[i];
    }
    return std::string();
  }
  return std::string();
}

bool measure(ByteSource& source, FoundFile& file) {
  uint8_t bytes[64];
  if (!source.read(0, bytes, 52)) return false;
  const uint8_t fileClass = bytes[kIdentClass];
  const uint8_t encoding = bytes[kIdentData];
  if ((fileClass != 1 && fileClass != 2) || (encoding != 1 && encoding != 2) || bytes[kIdentVersion] != 1)
    return false;
  const Layout& layout = fileClass == 2 ? kWide : kNarrow;
  if (!source.read(0, bytes, layout.headerSize)) return false;
  const ConstArray header(bytes, layout.headerSize);
  const Fields f{ByteOrder{encoding == 2}, layout.wide};
  const uint16_t type = f.u16(header, 16);
  if (type != kTypeRelocatable && type != kTypeExecutable && type != kTypeShared) return false;
  if (f.u32(header, 20) != 1) return false;
  const uint64_t segmentsAt = f.word(header, 28, 32);
  const uint64_t sectionsAt = f.word(header, 32, 40);
  const uint32_t at = layout.wide ? 52 : 40;
  if (f.u16(header, at) != layout.headerSize) return false;
  const uint16_t segmentEntry = f.u16(header, at + 2);
  uint64_t segments = f.u16(header, at + 4);
  const uint16_t sectionEntry = f.u16(header, at + 6);
  uint64_t sections = f.u16(header, at + 8);
  uint64_t namesIndex = f.u16(header, at + 10);

  const uint64_t window = source.size();
  uint64_t end = layout.headerSize;
  // The first section header carries the counts too large for the file header.
  if (sectionsAt != 0) {
    if (sectionEntry != layout.sectionEntry) return false;
    uint8_t first[64];
    if (!source.read(sectionsAt, first, sectionEntry)) return false;
    const ConstArray zero(first, sectionEntry);
    if (sections == 0) sections = f.word(zero, 20, 32);
    if (namesIndex == kSectionIndexEscape) namesIndex = f.u32(zero, layout.wide ? 40 : 24);
    if (segments == kManySegments) segments = f.u32(zero, layout.wide ? 44 : 28);
    if (sections == 0 || sections > kMostSections) return false;
    if (namesIndex >= sections) return false;
    if (!extentEnd(sectionsAt, sections * sectionEntry, window, end)) return false;
  } else if (sections != 0 || type == kTypeRelocatable) {
    return false;
  }
  if (segmentsAt != 0 && segments != 0) {
    if (segments > kMostSections) return false;
    if (segmentEntry != layout.segmentEntry) return false;
    if (!extentEnd(segmentsAt, segments * segmentEntry, window, end)) return false;
  } else if (type != kTypeRelocatable) {
    // Nothing to load: no program or library.
    return false;
  } else {
    segments = 0;
  }

  bool interpreter = false;
  Extent dynamic{0, 0, 0};
  std::vector<Extent> loads;
  for (uint64_t i = 0; i < segments; ++i) {
    ConstArray entry;
    if (!source.view(segmentsAt + i * segmentEntry, segmentEntry, entry)) return false;
    const uint32_t kind = f.u32(entry, 0);
    const uint64_t offset = f.word(entry, 4, 8);
    const uint64_t length = f.word(entry, 16, 32);
    if (kind == kSegmentInterpreter) interpreter = true;
    if (kind == kSegmentDynamic) dynamic = {0, offset, length};
    if (kind == kSegmentLoad && loads.size() < kMostMappedSegments)
      loads.push_back({f.word(entry, 8, 16), offset, length});
    if (length != 0 && !extentEnd(offset, length, window, end)) return false;
  }
  for (uint64_t i = 1; sectionsAt != 0 && i < sections; ++i) {
    ConstArray entry;
    if (!source.view(sectionsAt + i * sectionEntry, sectionEntry, entry)) return false;
    const uint32_t kind = f.u32(entry, 4);
    const uint64_t offset = f.word(entry, 16, 24);
    const uint64_t length = f.word(entry, 20, 32);
    if (kind == kSectionNull || kind == kSectionNoBits || length == 0) continue;
    if (!extentEnd(offset, length, window, end)) return false;
  }

  file.reset();
  file.size = end;
  // A position-independent program is a shared object with an interpreter to
  // start it; a library that can also be run (the C library) counts as a program.
  if (type == kTypeRelocatable)
    file.setType("o");
  else if (type == kTypeExecutable || interpreter)
    file.setType("elf");
  else
    file.setType("so");
  if (type == kTypeShared && dynamic.length != 0) {
    const std::string name = soname(source, f, dynamic, loads);
    if (!name.empty()) file.setName(name);
  }
  return true;
}
}  // namespace

bool FileModuleElf::check(const uint8_t* data, size_t length) {
  return length >= 7 && std::memcmp(data, kMagic, sizeof kMagic) == 0 &&
         (data[kIdentClass] == 1 || data[kIdentClass] == 2) && (data[kIdentData] == 1 || data[kIdentData] == 2) &&
         data[kIdentVersion] == 1;
}

bool FileModuleElf::analyze(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  return rejectOnBoundsFault([&] { return measure(source, file); });
}

}  // namespace cbr
