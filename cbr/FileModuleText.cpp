#include "cbr/FileModuleText.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <glib.h>

#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr size_t kPiece = 512;
constexpr size_t kMinXmlText = 14;
constexpr size_t kMaxClosingTag = 64;
constexpr size_t kTrailingBlanks = 2;
constexpr size_t kMaxTitle = 255;
constexpr size_t kTitleArea = 4096;  // how much of a page's head is kept to find its title

bool isText(uint8_t c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E) || c >= 0x80; }

size_t textPrefix(const uint8_t* data, size_t length) {
  size_t n = 0;
  while (n < length && isText(data[n])) ++n;
  return n;
}

bool nameChar(uint8_t c) { return std::isalnum(c) || c == ':' || c == '-' || c == '+'; }

// The closing tag of an XML document's root element: the first element after
// the declaration. "" when the first markup there is not an element.
std::string xmlClosingTag(const uint8_t* text, size_t length) {
  for (size_t i = 1; i < length; ++i) {
    if (text[i] != '<' || (i + 1 < length && text[i + 1] == '!')) continue;
    size_t end = i + 1;
    while (end < length && nameChar(text[end])) ++end;
    if (end == i + 1 || end >= length || (text[end] != ' ' && text[end] != '>')) return std::string();
    std::string tag = "</" + std::string(reinterpret_cast<const char*>(text + i + 1), end - i - 1) + ">";
    return tag.size() <= kMaxClosingTag ? tag : std::string();
  }
  return std::string();
}

size_t findNoCase(const std::string& haystack, const std::string& needle, size_t from = 0) {
  auto it = std::search(haystack.begin() + static_cast<long>(std::min(from, haystack.size())), haystack.end(),
                        needle.begin(), needle.end(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
  return it == haystack.end() ? std::string::npos : static_cast<size_t>(it - haystack.begin());
}

// The text of <title>…</title> in the part read, blanks collapsed; "" without one.
std::string htmlTitle(const std::string& text) {
  size_t open = findNoCase(text, "<title");
  if (open == std::string::npos) return std::string();
  open = text.find('>', open);
  if (open == std::string::npos) return std::string();
  const size_t close = findNoCase(text, "</title>", open);
  if (close == std::string::npos) return std::string();
  std::string title;
  for (size_t i = open + 1; i < close && title.size() < kMaxTitle; ++i) {
    const char c = std::isspace(static_cast<unsigned char>(text[i])) ? ' ' : text[i];
    if (c == ' ' && (title.empty() || title.back() == ' ')) continue;
    title += c;
  }
  while (!title.empty() && title.back() == ' ') title.pop_back();
  // Pages declare many encodings; a title that is not valid UTF-8 is read as Latin-1.
  return toUtf8(title.data(), title.size(), g_utf8_validate(title.data(), static_cast<gssize>(title.size()), nullptr) ? "UTF-8" : "CP1252");
}
}  // namespace

bool FileModuleText::check(const uint8_t* data, size_t length) {
  for (const char* start : {"<html", "<body", "<?xml", "<title", "<!doctype html"}) {
    if (startsWithNoCase(data, length, start)) return true;
  }
  return false;
}

bool FileModuleText::analyze(dt::Reader& reader, FoundFile& file) {
  std::vector<uint8_t> piece(kPiece);
  std::string tag;
  bool xml = false;
  // The text read: the head (for the title) and the tail that the tag may straddle.
  std::string seen;
  for (uint64_t pos = 0; pos < reader.size();) {
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kPiece, reader.size() - pos));
    if (!reader.read(pos, piece.data(), length)) return false;
    const size_t text = textPrefix(piece.data(), length);
    if (pos == 0) {
      if (text == 0) return false;
      xml = startsWithNoCase(piece.data(), text, "<?xml") && text >= kMinXmlText;
      tag = xml ? xmlClosingTag(piece.data(), text) : "</html>";
      if (tag.empty()) return false;
    }
    const size_t searchFrom = seen.size() - std::min(seen.size(), tag.size() - 1);
    seen.append(reinterpret_cast<const char*>(piece.data()), text);
    const uint64_t seenEnd = pos + text;
    const size_t at = findNoCase(seen, tag, searchFrom);
    if (at != std::string::npos) {
      uint64_t end = seenEnd - (seen.size() - at - tag.size());
      // Up to two line ends or blanks after the tag belong to the file.
      uint8_t after[kTrailingBlanks];
      const size_t room = static_cast<size_t>(std::min<uint64_t>(kTrailingBlanks, reader.size() - end));
      if (room > 0 && reader.read(end, after, room)) {
        for (size_t i = 0; i < room && (after[i] == '\n' || after[i] == '\r' || after[i] == ' '); ++i) ++end;
      }
      file.reset();
      file.size = end;
      file.setType(xml ? "xml" : "html");
      if (!xml) {
        const std::string title = htmlTitle(seen);
        if (!title.empty()) file.setName(title);
      }
      return true;
    }
    // Binary bytes before the closing tag: not a text file, or its end was overwritten.
    if (text < length) return false;
    const size_t keep = tag.size() - 1;
    if (seen.size() > kTitleArea + keep) seen.erase(kTitleArea, seen.size() - kTitleArea - keep);
    pos += length;
  }
  return false;
}

}  // namespace cbr
