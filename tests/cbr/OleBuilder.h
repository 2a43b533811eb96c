/*
 * Builds OLE compound documents in memory for the module tests. ole() writes a 512-byte header and
 * then 512-byte sectors. Sector 0 is the only FAT sector and the directory comes next. Streams of
 * 4,096 bytes or more each get their own sector chain. Smaller ones are packed into 64-byte blocks
 * of a mini stream, which has its own mini FAT. oleSummary() turns OleProperty values from the
 * ole* encoders into the bytes of a one-section property set, which is handed to ole() as an
 * ordinary stream's data. The FAT sector is filled last, once every sector has been allocated.
 */
#pragma once
// Small OLE compound documents built from the format's rules: a FAT sector, a
// directory, streams either in the mini stream (below 4,096 bytes) or in their
// own sector chains, and a summary-information property set.
#include <string>
#include <vector>

#include "HandBuilt.h"

namespace testcbr {

struct OleStream {
  std::u16string name;
  Bytes data;
};

struct OleProperty {
  uint32_t id;
  uint16_t type;
  Bytes value;  // as stored after the 4-byte type
};

// The count is the characters plus the terminating NUL, and the value is zero-padded to a multiple
// of 4: "Loop" gives 4 + 5 = 9 bytes, padded to 12.
inline OleProperty oleText8(uint32_t id, const std::string& text) {
  Bytes v;
  appendLe(v, text.size() + 1, 4);
  append(v, text);
  v.push_back(0);
  while (v.size() % 4) v.push_back(0);
  return {id, 30, v};
}

// The count is UTF-16 units including the terminator: "Wide été" is 8 units, so 4 + 18 = 22 bytes,
// padded to 24.
inline OleProperty oleText16(uint32_t id, const std::u16string& text) {
  Bytes v;
  appendLe(v, text.size() + 1, 4);
  for (char16_t c : text) appendLe(v, c, 2);
  appendLe(v, 0, 2);
  while (v.size() % 4) v.push_back(0);
  return {id, 31, v};
}

// The id is always 1, and the 2-byte code page is followed by 2 zero bytes so the value keeps
// 4-byte alignment.
inline OleProperty oleCodePage(uint16_t codePage) {
  Bytes v;
  appendLe(v, codePage, 2);
  appendLe(v, 0, 2);
  return {1, 2, v};
}

inline OleProperty oleFileTime(uint32_t id, uint64_t fileTime) {
  Bytes v;
  appendLe(v, fileTime, 8);
  return {id, 64, v};
}

// A summary-information stream with one section; padded to at least `minimum` bytes.
inline Bytes oleSummary(const std::vector<OleProperty>& properties, size_t minimum = 0) {
  Bytes b;
  appendLe(b, 0xFFFE, 2);
  appendLe(b, 0, 2);
  appendLe(b, 0x00020005, 4);
  appendLe(b, 0, 16);
  appendLe(b, 1, 4);
  const uint8_t format[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                              0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
  b.insert(b.end(), format, format + 16);
  // This is the offset of the one section: the 2 + 2 + 4 + 16 + 4 + 16 + 4 bytes written so far
  // add up to 48, which is where the section starts.
  appendLe(b, 48, 4);
  const size_t section = b.size();
  // Placeholder for the section size, patched by putLe once every value has been appended.
  appendLe(b, 0, 4);
  appendLe(b, properties.size(), 4);
  // Value offsets count from the section start, past its size and count words and the 8-byte
  // id/offset pairs; with three properties the first value sits at 8 + 24 = 32.
  size_t valueAt = 8 + 8 * properties.size();
  Bytes values;
  for (const OleProperty& p : properties) {
    appendLe(b, p.id, 4);
    appendLe(b, valueAt + values.size(), 4);
    appendLe(values, p.type, 4);
    values.insert(values.end(), p.value.begin(), p.value.end());
  }
  b.insert(b.end(), values.begin(), values.end());
  putLe(b, section, b.size() - section, 4);
  // Padding is added after the size patch, so the section size excludes it; a minimum of 5000
  // pushes the stream past the 4,096-byte cutoff into its own chain.
  if (b.size() < minimum) b.resize(minimum, 0);
  return b;
}

struct OleLayout {
  Bytes file;
  uint32_t directorySector = 1;
};

// Builds the document. Streams of 4,096 bytes or more get their own chains.
inline Bytes ole(const std::vector<OleStream>& streams) {
  constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatMark = 0xFFFFFFFD;
  std::vector<uint32_t> fat = {kFatMark};
  std::vector<Bytes> sectors(1);  // sector 0: FAT, filled last
  // Appends whole zero-filled 512-byte sectors for data, at least one even when data is empty,
  // links each to the next in fat with kEnd on the last, and returns the first sector's number;
  // 5000 bytes take (5000 + 511) / 512 = 10 sectors.
  auto allocate = [&](const Bytes& data) {
    const uint32_t first = static_cast<uint32_t>(sectors.size());
    const size_t count = std::max<size_t>(1, (data.size() + 511) / 512);
    for (size_t i = 0; i < count; ++i) {
      Bytes s(512, 0);
      std::memcpy(s.data(), data.data() + i * 512, std::min<size_t>(512, data.size() - i * 512));
      sectors.push_back(s);
      fat.push_back(i + 1 < count ? first + static_cast<uint32_t>(i) + 1 : kEnd);
    }
    return first;
  };
  // Directory sectors: root plus the streams, four entries a sector.
  const size_t entries = streams.size() + 1;
  // Two streams give three entries, (3 + 3) / 4 = 1 sector; it is allocated first, so the
  // directory always starts at sector 1, which the tests rely on.
  Bytes directory((entries + 3) / 4 * 512, 0);
  const uint32_t directoryStart = allocate(directory);

  Bytes mini;
  std::vector<uint32_t> miniFat;
  std::vector<uint32_t> starts;
  for (const OleStream& s : streams) {
    if (s.data.size() >= 4096) {
      starts.push_back(allocate(s.data));
      continue;
    }
    // Mini positions count in 64-byte blocks: a 700-byte stream takes (700 + 63) / 64 = 11 blocks
    // and is zero-padded to 704 bytes.
    const uint32_t first = static_cast<uint32_t>(mini.size() / 64);
    const size_t count = std::max<size_t>(1, (s.data.size() + 63) / 64);
    Bytes padded = s.data;
    padded.resize(count * 64, 0);
    mini.insert(mini.end(), padded.begin(), padded.end());
    for (size_t i = 0; i < count; ++i) miniFat.push_back(i + 1 < count ? first + static_cast<uint32_t>(i) + 1 : kEnd);
    starts.push_back(first);
  }
  uint32_t miniStart = kEnd, miniFatStart = kEnd, miniFatSectors = 0;
  if (!mini.empty()) {
    Bytes table;
    for (uint32_t e : miniFat) appendLe(table, e, 4);
    // Unused mini-FAT slots are filled with 0xFF bytes, so each reads as kFree.
    table.resize((table.size() + 511) / 512 * 512, 0xFF);
    miniFatStart = allocate(table);
    miniFatSectors = static_cast<uint32_t>(table.size() / 512);
    // The mini stream is itself stored in ordinary sectors; the root entry records its start and
    // length.
    miniStart = allocate(mini);
  }
  // Each 128-byte entry holds the UTF-16 name at its start, the name's byte length with terminator
  // at 64 and the type at 66. The field at 72 links each entry to the next, and when there are
  // streams the field at 76 on the root points at entry 1, so the streams hang from the root as
  // one chain.
  auto entry = [&](size_t index, const std::u16string& name, uint8_t type, uint32_t start, uint32_t size) {
    Bytes& d = sectors[directoryStart + index / 4];
    const size_t at = (index % 4) * 128;
    for (size_t i = 0; i < name.size(); ++i) putLe(d, at + 2 * i, name[i], 2);
    putLe(d, at + 64, 2 * (name.size() + 1), 2);
    d[at + 66] = type;
    putLe(d, at + 68, kFree, 4);
    putLe(d, at + 72, index + 1 < entries ? index + 1 : kFree, 4);
    putLe(d, at + 76, index == 0 && entries > 1 ? 1 : kFree, 4);
    // start is a sector number for streams of 4,096 bytes or more and a mini-block number
    // otherwise, matching the 4096 cutoff written into the header.
    putLe(d, at + 116, start, 4);
    putLe(d, at + 120, size, 4);
  };
  entry(0, u"Root Entry", 5, miniStart, static_cast<uint32_t>(mini.size()));
  for (size_t i = 0; i < streams.size(); ++i)
    entry(i + 1, streams[i].name, 2, starts[i], static_cast<uint32_t>(streams[i].data.size()));

  // One FAT sector holds 128 entries, so a document must fit in 128 sectors; the entries past the
  // last allocated sector are marked kFree.
  fat.resize(128, kFree);
  sectors[0].assign(512, 0);
  for (size_t i = 0; i < 128; ++i) putLe(sectors[0], 4 * i, fat[i], 4);

  Bytes header(512, 0);
  const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(header.data(), signature, 8);
  putLe(header, 24, 0x3E, 2);
  putLe(header, 26, 3, 2);
  putLe(header, 28, 0xFFFE, 2);
  putLe(header, 30, 9, 2);
  putLe(header, 32, 6, 2);
  putLe(header, 44, 1, 4);
  putLe(header, 48, directoryStart, 4);
  putLe(header, 56, 4096, 4);
  putLe(header, 60, miniFatStart, 4);
  putLe(header, 64, miniFatSectors, 4);
  putLe(header, 68, kEnd, 4);
  // Of the 109 FAT slots in the header only the first is used, and it names sector 0.
  for (size_t i = 0; i < 109; ++i) putLe(header, 76 + 4 * i, i == 0 ? 0 : kFree, 4);
  Bytes file = header;
  // Sectors follow the header in order, so sector n starts at file offset 512 * (n + 1).
  for (const Bytes& s : sectors) file.insert(file.end(), s.begin(), s.end());
  return file;
}

}  // namespace testcbr
