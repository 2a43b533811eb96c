#include "cbr/FileModulePlainText.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "cbr/TextKind.h"
#include "cbr/TextRun.h"

namespace cbr {

namespace {
constexpr size_t kSector = 512;
constexpr size_t kPiece = 65536;
constexpr size_t kHead = 4096;
// Shorter runs are not kept: below about a line of text, strings in binary
// data that happen to end in a NUL on a sector boundary would outnumber the
// notes worth having.
constexpr uint64_t kMinText = 64;

// Markup belongs to the page module, which measures it by its closing tag.
bool markup(const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = data[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '<';
  }
  return false;
}
}  // namespace

// Text all through the sector, or a run long enough followed by NUL
// padding to the sector's end: random and binary sectors fail within a few
// bytes, and a few words that run into binary data are no note.
bool FileModulePlainText::check(const uint8_t* data, size_t length) {
  const size_t sector = std::min(length, kSector);
  TextRun run;
  if (!run.feed(data, sector)) {
    if (run.length() < kMinText) return false;
    // A broken UTF-8 sequence before the NUL counts as binary, like any other byte there.
    const size_t end = static_cast<size_t>(run.length());
    if (std::any_of(data + end, data + sector, [](uint8_t c) { return c != 0; })) return false;
  }
  return run.plausible() && !markup(data, sector);
}

bool FileModulePlainText::analyze(dt::Reader& reader, FoundFile& file) {
  std::vector<uint8_t> piece(kPiece);
  std::string head;
  TextRun run;
  JsonShape json;
  // Pieces grow from a sector: most texts are small, and what is read past a
  // file's end is charged to the module's search allowance.
  size_t step = kSector;
  for (uint64_t pos = 0; pos < reader.size() && !run.ended(); step = std::min(2 * step, kPiece)) {
    const size_t length = static_cast<size_t>(std::min<uint64_t>(step, reader.size() - pos));
    if (!reader.read(pos, piece.data(), length)) return false;
    run.feed(piece.data(), length);
    // Until the run ends, all of the piece is text (a character cut at its
    // end included); after, only what the run counted.
    const uint64_t end = run.ended() ? run.length() : pos + length;
    const size_t text = end > pos ? static_cast<size_t>(std::min<uint64_t>(length, end - pos)) : 0;
    json.feed(piece.data(), text);
    if (head.size() < kHead) head.append(reinterpret_cast<const char*>(piece.data()), std::min(text, kHead - head.size()));
    pos += length;
  }
  // Blank sectors (spaces, line ends) are filler, not text.
  const bool words = std::any_of(head.begin(), head.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
  if (run.length() < kMinText || !run.plausible() || !words ||
      markup(reinterpret_cast<const uint8_t*>(head.data()), head.size()))
    return false;
  file.reset();
  file.size = run.length();
  file.setType(textKind(head, json.whole()));
  return true;
}

}  // namespace cbr
