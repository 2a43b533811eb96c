#pragma once
// Files of the formats that no Debian tool writes (RAR, LZH, camera raw, DBX,
// X3F, WMF, MPO, OLE), built byte by byte from the formats' rules, plus small
// writers the module tests use to patch real files.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testcbr {

using Bytes = std::vector<uint8_t>;

inline void putLe(Bytes& b, size_t at, uint64_t v, int n) {
  if (b.size() < at + n) b.resize(at + n);
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putBe(Bytes& b, size_t at, uint64_t v, int n) {
  if (b.size() < at + n) b.resize(at + n);
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}
inline void put(Bytes& b, size_t at, const std::string& s) {
  if (b.size() < at + s.size()) b.resize(at + s.size());
  std::memcpy(b.data() + at, s.data(), s.size());
}
inline void append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
inline void appendLe(Bytes& b, uint64_t v, int n) { putLe(b, b.size(), v, n); }
inline void appendBe(Bytes& b, uint64_t v, int n) { putBe(b, b.size(), v, n); }
inline Bytes filler(size_t n, uint8_t seed) {
  Bytes b(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : b) {
    x = x * 1103515245u + 12345u;
    c = static_cast<uint8_t>(x >> 16);
  }
  return b;
}

// RAR 2.x/3.x: marker, archive header, one file block per entry, end block (when asked).
inline Bytes rar(const std::vector<size_t>& entries, bool endBlock) {
  Bytes b = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
  appendLe(b, 0, 2);           // CRC
  b.push_back(0x73);           // archive header
  appendLe(b, 0, 2);           // flags
  appendLe(b, 13, 2);          // size
  appendLe(b, 0, 6);           // reserved
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    appendLe(b, 0, 2);
    b.push_back(0x74);
    appendLe(b, 0x8000, 2);
    appendLe(b, 32 + name.size(), 2);
    appendLe(b, entries[i], 4);  // packed size
    appendLe(b, entries[i], 4);  // unpacked size
    b.push_back(3);              // host OS
    appendLe(b, 0, 4);           // CRC
    appendLe(b, 0x52644A20, 4);  // time
    b.push_back(29);
    b.push_back(0x30);           // stored
    appendLe(b, name.size(), 2);
    appendLe(b, 0x20, 4);
    append(b, name);
    const Bytes data = filler(entries[i], static_cast<uint8_t>(i));
    b.insert(b.end(), data.begin(), data.end());
  }
  if (endBlock) {
    appendLe(b, 0x3DC4, 2);
    b.push_back(0x7B);
    appendLe(b, 0x4000, 2);
    appendLe(b, 7, 2);
  }
  return b;
}

// LHA with stored (-lh0-) entries of header level 0, 1 or 2, and the closing zero byte.
inline Bytes lzh(int level, const std::vector<size_t>& entries) {
  Bytes b;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string name = "file" + std::to_string(i) + ".txt";
    const size_t at = b.size();
    if (level == 2) {
      appendLe(b, 0, 2);  // total header size, below
    } else {
      b.push_back(0);     // header size, below
      b.push_back(0);     // checksum, below
    }
    append(b, "-lh0-");
    appendLe(b, entries[i], 4);
    appendLe(b, entries[i], 4);
    appendLe(b, 0x52644A20, 4);
    b.push_back(0x20);
    b.push_back(static_cast<uint8_t>(level));
    if (level == 2) {
      appendLe(b, 0, 2);  // CRC
      b.push_back('U');
      appendLe(b, 3 + name.size(), 2);  // file name extension header
      b.push_back(0x01);
      append(b, name);
      appendLe(b, 0, 2);  // no more extension headers
      putLe(b, at, b.size() - at, 2);
    } else {
      b.push_back(static_cast<uint8_t>(name.size()));
      append(b, name);
      appendLe(b, 0, 2);  // CRC
      if (level == 1) {
        b.push_back('U');
        appendLe(b, 0, 2);  // no extension headers
      }
      b[at] = static_cast<uint8_t>(b.size() - at - 2);
      uint8_t sum = 0;  // the header checksum that extractors verify
      for (size_t i = at + 2; i < b.size(); ++i) sum = static_cast<uint8_t>(sum + b[i]);
      b[at + 1] = sum;
    }
    const Bytes data = filler(entries[i], static_cast<uint8_t>(i + 1));
    b.insert(b.end(), data.begin(), data.end());
  }
  b.push_back(0);
  return b;
}

// A placeable metafile holding one record, then the end record.
inline Bytes wmf() {
  Bytes b = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0};
  appendLe(b, 0, 8);    // bounding box
  appendLe(b, 1440, 2);
  appendLe(b, 0, 4);
  appendLe(b, 0, 2);    // checksum
  appendLe(b, 1, 2);    // type: memory
  appendLe(b, 9, 2);    // header words
  appendLe(b, 0x300, 2);
  appendLe(b, 0, 4);    // file size in words, below
  appendLe(b, 0, 2);
  appendLe(b, 5, 4);
  appendLe(b, 0, 2);
  appendLe(b, 5, 4);    // SetBkMode(1)
  appendLe(b, 0x0102, 2);
  appendLe(b, 1, 2);
  appendLe(b, 3, 4);    // end of file
  appendLe(b, 0, 2);
  putLe(b, 28, (b.size() - 22) / 2, 4);
  return b;
}

inline Bytes dbx(size_t size) {
  Bytes b = filler(size, 9);
  const uint8_t head[28] = {0xCF, 0xAD, 0x12, 0xFE, 0xC5, 0xFD, 0x74, 0x6F, 0x66, 0xE3, 0xD1, 0x11, 0x9A, 0x4E,
                            0x00, 0xC0, 0x4F, 0xA3, 0x09, 0xD4, 0x05, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
  std::memcpy(b.data(), head, sizeof head);
  putLe(b, 124, size, 4);
  return b;
}

// Sigma: header, image data, then the section directory that closes the file.
inline Bytes x3f(size_t data, uint32_t entries) {
  Bytes b = filler(40 + data, 3);
  put(b, 0, "FOVb");
  append(b, "SECd");
  appendLe(b, 0x00020000, 4);
  appendLe(b, entries, 4);
  appendLe(b, 0, 4);
  for (uint32_t i = 0; i < entries; ++i) {
    appendLe(b, 40, 4);
    appendLe(b, data, 4);
    append(b, "IMAG");
  }
  return b;
}

inline Bytes raf(uint32_t rawOffset, uint32_t rawLength, bool twice) {
  Bytes b = filler(rawOffset + rawLength * (twice ? 2 : 1), 5);
  put(b, 0, "FUJIFILMCCD-RAW 0201FF383501");
  put(b, 60, twice ? "02" : "01");
  putBe(b, 100, rawOffset, 4);
  putBe(b, 104, rawLength, 4);
  return b;
}

// Canon CIFF: header, heap data, and the root heap's table at the end.
inline Bytes crw(size_t size, bool bigEndian) {
  Bytes b = filler(size, 11);
  auto put16 = [&](size_t at, uint64_t v) { bigEndian ? putBe(b, at, v, 2) : putLe(b, at, v, 2); };
  auto put32 = [&](size_t at, uint64_t v) { bigEndian ? putBe(b, at, v, 4) : putLe(b, at, v, 4); };
  put(b, 0, bigEndian ? "MM" : "II");
  put32(2, 26);
  put(b, 6, "HEAPCCDR");
  const size_t table = size - 4 - 2 - 2 * 10;
  put16(table, 2);
  put16(table + 2, 0x2005);  // raw data
  put32(table + 4, table - 26 - 200);
  put32(table + 8, 0);
  put16(table + 12, 0x300A);
  put32(table + 14, 100);
  put32(table + 18, table - 26 - 200);
  put32(size - 4, table - 26);
  return b;
}

}  // namespace testcbr
