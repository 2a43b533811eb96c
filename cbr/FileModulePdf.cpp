#include "cbr/FileModulePdf.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"
#include "storage/Sector.h"

namespace cbr {

namespace {
constexpr char kHeader[] = "%PDF-";
constexpr size_t kHeaderLength = sizeof kHeader - 1;
constexpr char kEof[] = "%%EOF";
constexpr size_t kEofLength = sizeof kEof - 1;
constexpr char kStartXref[] = "startxref";
constexpr size_t kStartXrefLength = sizeof kStartXref - 1;

constexpr size_t kPiece = 64 * 1024;
// "startxref", an offset of at most 20 digits and the line ends around them.
constexpr uint64_t kTailLook = 128;
// How far into an xref stream's dictionary its /Type may sit.
constexpr uint64_t kDictionaryLook = 1024;
// Indirect references to follow for the title: a chain of updates, then the Info object.
constexpr int kMaxSections = 64;

bool isSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

enum class Mark { None, Eof, Header };

// The next "%%EOF" or "%PDF-" at or after from, whichever comes first.
Mark nextMark(dt::Reader& reader, uint64_t from, uint64_t& at) {
  PieceScan scan(reader, from, reader.size(), kPiece, kEofLength - 1);
  while (scan.next()) {
    const uint8_t* begin = scan.data();
    const uint8_t* end = begin + scan.length();
    for (const uint8_t* p = begin; end - p >= static_cast<ptrdiff_t>(kEofLength); ++p) {
      p = static_cast<const uint8_t*>(std::memchr(p, '%', static_cast<size_t>(end - p)));
      if (!p || end - p < static_cast<ptrdiff_t>(kEofLength)) break;
      at = scan.position() + static_cast<uint64_t>(p - begin);
      if (std::memcmp(p, kEof, kEofLength) == 0) return Mark::Eof;
      if (std::memcmp(p, kHeader, kHeaderLength) == 0) return Mark::Header;
    }
  }
  return Mark::None;
}

// Digits starting at text[at], as a number; false when there are none or too many.
bool parseNumber(const uint8_t* text, size_t length, size_t& at, uint64_t& value) {
  const size_t first = at;
  value = 0;
  while (at < length && isDigit(text[at])) {
    if (at - first >= 18) return false;
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  return at > first;
}

size_t skipSpace(const uint8_t* text, size_t length, size_t at) {
  while (at < length && isSpace(text[at])) ++at;
  return at;
}

// "N G obj" at text[at]; at moves past it.
bool objectHeader(const uint8_t* text, size_t length, size_t& at, uint64_t* number = nullptr) {
  uint64_t value = 0, generation = 0;
  if (!parseNumber(text, length, at, value)) return false;
  size_t next = skipSpace(text, length, at);
  if (next == at) return false;
  at = next;
  if (!parseNumber(text, length, at, generation)) return false;
  next = skipSpace(text, length, at);
  if (next == at || length - next < 3 || std::memcmp(text + next, "obj", 3) != 0) return false;
  at = next + 3;
  if (number) *number = value;
  return true;
}

// The offset that the "startxref" just before eofAt names.
bool startXrefBefore(ByteSource& source, uint64_t eofAt, uint64_t& offset) {
  const uint64_t from = eofAt > kTailLook ? eofAt - kTailLook : 0;
  uint8_t tail[kTailLook];
  const size_t length = static_cast<size_t>(eofAt - from);
  if (!source.read(from, tail, length)) return false;
  size_t at = length;
  while (at > 0 && isSpace(tail[at - 1])) --at;
  const size_t digitsEnd = at;
  while (at > 0 && isDigit(tail[at - 1])) --at;
  if (at == digitsEnd) return false;
  const size_t digitsStart = at;
  while (at > 0 && isSpace(tail[at - 1])) --at;
  if (at == digitsStart || at < kStartXrefLength) return false;
  if (std::memcmp(tail + at - kStartXrefLength, kStartXref, kStartXrefLength) != 0) return false;
  size_t cursor = digitsStart;
  return parseNumber(tail, digitsEnd, cursor, offset);
}

bool startsWithWord(const uint8_t* text, size_t length, size_t at, const char* word) {
  const size_t n = std::strlen(word);
  return length - at >= n + 1 && std::memcmp(text + at, word, n) == 0 && isSpace(text[at + n]);
}

// A cross-reference table ("xref") or stream ("N G obj" whose dictionary is of
// /Type /XRef) at offset, wholly before limit.
bool xrefAt(ByteSource& source, uint64_t offset, uint64_t limit) {
  if (offset >= limit) return false;
  uint8_t text[kDictionaryLook];
  const size_t length = static_cast<size_t>(std::min<uint64_t>(kDictionaryLook, limit - offset));
  if (!source.read(offset, text, length)) return false;
  if (startsWithWord(text, length, 0, "xref")) return true;
  size_t at = 0;
  if (!objectHeader(text, length, at)) return false;
  for (; at + 5 <= length; ++at) {
    if (std::memcmp(text + at, "stream", std::min<size_t>(6, length - at)) == 0) return false;
    if (std::memcmp(text + at, "/Type", 5) != 0) continue;
    const size_t value = skipSpace(text, length, at + 5);
    return length - value >= 5 && std::memcmp(text + value, "/XRef", 5) == 0;
  }
  return false;
}

// What follows an end of file when the writer appended an update: its first
// object, or its cross-reference table.
bool updateFollows(ByteSource& source, uint64_t end) {
  uint8_t text[64];
  size_t length = static_cast<size_t>(std::min<uint64_t>(sizeof text, source.size() - end));
  if (!source.read(end, text, length)) return false;
  const size_t at = skipSpace(text, length, 0);
  size_t cursor = at;
  return startsWithWord(text, length, at, "xref") || objectHeader(text, length, cursor);
}

// ---- The title: /Info from the trailer, found through the cross-reference
// tables. Only classic tables are read; a title in a compressed object is
// left alone.

// The value of the integer key in a dictionary's text, or false.
bool keyNumber(const std::string& text, const char* key, uint64_t& value) {
  const size_t found = text.find(key);
  if (found == std::string::npos) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  size_t at = skipSpace(bytes, text.size(), found + std::strlen(key));
  return parseNumber(bytes, text.size(), at, value);
}

// The trailer dictionary text after the table at offset, and where object
// number sits in that table's sections (0 when it is not there).
bool readTable(ByteSource& source, uint64_t offset, uint64_t number, uint64_t& objectOffset, std::string& trailer) {
  uint64_t at = offset + 4;
  for (int sections = 0; sections < kMaxSections; ++sections) {
    uint8_t line[64];
    const size_t length = static_cast<size_t>(std::min<uint64_t>(sizeof line, source.size() - std::min(at, source.size())));
    if (length == 0 || !source.read(at, line, length)) return false;
    size_t cursor = skipSpace(line, length, 0);
    if (length - cursor >= 7 && std::memcmp(line + cursor, "trailer", 7) == 0) {
      std::vector<uint8_t> text(static_cast<size_t>(std::min<uint64_t>(kDictionaryLook, source.size() - at)));
      if (!source.read(at, text.data(), text.size())) return false;
      trailer.assign(text.begin(), text.end());
      const size_t close = trailer.find(">>");
      if (close == std::string::npos) return false;
      trailer.resize(close);
      return true;
    }
    uint64_t first = 0, count = 0;
    if (!parseNumber(line, length, cursor, first)) return false;
    cursor = skipSpace(line, length, cursor);
    if (!parseNumber(line, length, cursor, count)) return false;
    // Each entry is 20 bytes; the section line ends in one or two bytes.
    while (cursor < length && (line[cursor] == ' ' || line[cursor] == '\r' || line[cursor] == '\n')) ++cursor;
    const uint64_t entries = at + cursor;
    if (count > source.size() / 20) return false;
    if (number >= first && number - first < count) {
      uint8_t entry[20];
      if (!source.read(entries + (number - first) * 20, entry, sizeof entry)) return false;
      size_t e = 0;
      uint64_t value = 0;
      if (entry[17] == 'n' && parseNumber(entry, 10, e, value)) objectOffset = value;
    }
    at = entries + count * 20;
  }
  return false;
}

// A literal string "(...)" of printable ASCII without parentheses or escapes
// inside; anything else (UTF-16, octal escapes) is no name we can show safely.
bool plainLiteral(const std::string& text, size_t at, std::string& out) {
  if (at >= text.size() || text[at] != '(') return false;
  const size_t close = text.find(')', at + 1);
  if (close == std::string::npos) return false;
  const std::string inside = text.substr(at + 1, close - at - 1);
  for (char c : inside) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '(' || c == '\\' || u < 0x20 || u >= 0x7F) return false;
  }
  out = inside;
  return true;
}

// Offsets at or past end belong to whatever follows the file.
std::string titleOf(ByteSource& source, uint64_t lastXref, uint64_t end) {
  uint64_t info = 0;
  uint64_t infoOffset = 0;
  uint64_t table = lastXref;
  bool haveInfo = false;
  for (int hops = 0; hops < kMaxSections; ++hops) {
    uint8_t word[5];
    if (table >= end || !source.read(table, word, sizeof word) || std::memcmp(word, "xref", 4) != 0 || !isSpace(word[4])) return "";
    std::string trailer;
    uint64_t found = 0;
    if (!haveInfo) {
      // The newest trailer that names /Info decides which object holds it.
      uint64_t probe = 0;
      if (!readTable(source, table, ~0ull, probe, trailer)) return "";
      // An encrypted document's strings are ciphertext.
      if (trailer.find("/Encrypt") != std::string::npos) return "";
      if (keyNumber(trailer, "/Info", info)) haveInfo = true;
    }
    if (haveInfo) {
      if (!readTable(source, table, info, found, trailer)) return "";
      if (found) {
        infoOffset = found;
        break;
      }
    }
    uint64_t previous = 0;
    if (!keyNumber(trailer, "/Prev", previous) || previous == table) return "";
    table = previous;
  }
  if (!infoOffset || infoOffset >= end) return "";
  std::vector<uint8_t> text(static_cast<size_t>(std::min<uint64_t>(kDictionaryLook, end - infoOffset)));
  if (text.empty() || !source.read(infoOffset, text.data(), text.size())) return "";
  size_t at = 0;
  uint64_t number = 0;
  if (!objectHeader(text.data(), text.size(), at, &number) || number != info) return "";
  std::string dictionary(text.begin() + static_cast<long>(at), text.end());
  const size_t close = dictionary.find(">>");
  const size_t key = dictionary.find("/Title");
  if (key == std::string::npos || (close != std::string::npos && key > close)) return "";
  size_t value = key + 6;
  while (value < dictionary.size() && isSpace(static_cast<uint8_t>(dictionary[value]))) ++value;
  std::string title;
  if (!plainLiteral(dictionary, value, title)) return "";
  return toUtf8(title.data(), title.size(), "CP1252");
}
}  // namespace

bool FileModulePdf::check(const uint8_t* data, size_t length) {
  return length >= kHeaderLength && std::memcmp(data, kHeader, kHeaderLength) == 0;
}

// The file ends with the last "%%EOF" whose "startxref" names a cross-reference
// section inside it. A linearized file has an earlier "%%EOF" whose offset is
// 0; appended updates carry on right after an end, so the walk ends where no
// update follows, and never reaches into a following file of its own kind.
bool FileModulePdf::analyze(dt::Reader& reader, FoundFile& file) {
  return rejectOnBoundsFault([&] {
    ByteSource source(reader);
    uint64_t end = 0;
    uint64_t lastXref = 0;
    uint64_t from = kHeaderLength;
    for (;;) {
      uint64_t at = 0;
      const Mark mark = nextMark(reader, from, at);
      if (mark == Mark::None) break;
      // Another file's header ends the walk once this file has an end, or
      // where a file can begin on the disk: an end after it would be that
      // file's, and its offsets may well name a table of this one.
      if (mark == Mark::Header) {
        if (end || at % kSectorSize == 0) break;
        from = at + kHeaderLength;
        continue;
      }
      from = at + kEofLength;
      uint64_t xref = 0;
      if (!startXrefBefore(source, at, xref) || !xrefAt(source, xref, at)) continue;
      end = at + kEofLength;
      lastXref = xref;
      uint8_t eol[2] = {0, 0};
      const size_t room = static_cast<size_t>(std::min<uint64_t>(2, reader.size() - end));
      if (room && source.read(end, eol, room)) {
        if (eol[0] == '\r') end += (room == 2 && eol[1] == '\n') ? 2 : 1;
        else if (eol[0] == '\n') end += 1;
      }
      if (!updateFollows(source, end)) break;
    }
    if (!end) return false;
    file.reset();
    file.size = end;
    file.setType("pdf");
    const std::string title = titleOf(source, lastXref, end);
    if (!title.empty()) file.setName(title);
    return true;
  });
}

}  // namespace cbr
