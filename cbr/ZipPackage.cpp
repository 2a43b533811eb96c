/*
 * Sorts ZIP archive entries into package types and pulls a title out of the package's metadata
 * XML. add records flags from each entry name in archive order. type then weighs those flags in a
 * fixed order: the mimetype text, then Office content types with their macro flags, then Android,
 * then Java, then plain zip. titleEntry maps the chosen type to the first core, meta or .opf entry
 * seen. dcTitle decodes the first dc:title text, and inflateWhole unpacks an entry's deflate data
 * in one call into a buffer of fixed size.
 */
#include "cbr/ZipPackage.h"

#include <zlib.h>

#include <climits>

#include "cbr/ModuleHelpers.h"
#include "main/Text.h"

namespace cbr {

namespace {
// ZIP compression method 0: the entry's bytes are kept as they are, uncompressed.
constexpr uint16_t kStored = 0;

// substr clamps to the text's length, so a head longer than the text just compares unequal.
bool startsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The slot takes data only while its found flag is false, so the first recorded entry of that kind
// wins over later duplicates, such as a second .opf.
void remember(ZipEntryData& slot, const ZipEntryData& data) {
  if (!slot.found) slot = data;
}

struct MimeType {
  const char* text;
  const char* type;
};
// Each text is compared with the whole trimmed mimetype text, and only when the first entry was a
// stored "mimetype".
constexpr MimeType kMimeTypes[] = {
    {"application/vnd.oasis.opendocument.text", "odt"},
    {"application/vnd.oasis.opendocument.spreadsheet", "ods"},
    {"application/vnd.oasis.opendocument.presentation", "odp"},
    {"application/vnd.oasis.opendocument.graphics", "odg"},
    {"application/epub+zip", "epub"},
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Runs of white space are one blank, and none leads: pretty-printed XML breaks
// and indents long titles.
void appendBlank(std::string& out) {
  if (!out.empty() && out.back() != ' ') out += ' ';
}

// A character reference's code point, or 0 when it names no character a name can hold.
uint32_t characterReference(std::string_view digits) {
  // A leading x marks hexadecimal, as in "&#x41;"; otherwise the digits are decimal.
  const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
  if (hex) digits.remove_prefix(1);
  // At most eight digits keeps value * base + digit inside uint32_t: 0xFFFFFFFF and 99999999 both
  // fit.
  if (digits.empty() || digits.size() > 8) return 0;
  uint32_t value = 0;
  for (char c : digits) {
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else return 0;
    value = value * (hex ? 16 : 10) + digit;
  }
  // Values beyond Unicode, and surrogate halves, have no UTF-8 form; a value of 0 also returns 0,
  // so "&#0;" is no entity.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return value;
}

// The entity at text[0] ('&') decoded into out; the length it took, 0 when it is none.
size_t decodeEntity(std::string_view text, std::string& out) {
  const size_t semicolon = text.find(';');
  // The name can be at most 11 characters; "&#x10FFFF;" has its semicolon at 9. A longer span, or
  // no semicolon, leaves the '&' as plain text.
  if (semicolon == std::string_view::npos || semicolon > 12) return 0;
  const std::string_view name = text.substr(1, semicolon - 1);
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [entity, c] : kNamed) {
    if (name == entity) {
      out += c;
      return semicolon + 1;
    }
  }
  // For example "&#233;" appends U+00E9 as two UTF-8 bytes and returns 6.
  if (!name.empty() && name[0] == '#') {
    const uint32_t c = characterReference(name.substr(1));
    if (c == 0) return 0;
    // Control characters have no place in a file name; they part words like a blank.
    if (c < 0x20) appendBlank(out);
    else appendUtf8(out, c);
    return semicolon + 1;
  }
  // An unknown name such as "&nbsp;" returns 0, so the caller copies the '&' and what follows
  // literally.
  return 0;
}
}  // namespace

// "mimetype" counts only when it is the very first entry added and is stored; first_ drops after
// any entry.
void ZipPackage::add(std::string_view name, const ZipEntryData& data) {
  if (first_ && name == "mimetype" && data.method == kStored) mimetype_ = data;
  first_ = false;
  // The else-if chain files each name under at most one flag. The macro names are checked
  // separately because they also begin with word/, xl/ or ppt/.
  if (name == "[Content_Types].xml") contentTypes_ = true;
  else if (startsWith(name, "word/")) word_ = true;
  else if (startsWith(name, "xl/")) sheets_ = true;
  else if (startsWith(name, "ppt/")) slides_ = true;
  else if (name == "META-INF/MANIFEST.MF") javaManifest_ = true;
  else if (name == "AndroidManifest.xml") androidManifest_ = true;
  else if (name == "classes.dex") dex_ = true;
  else if (name == "docProps/core.xml") remember(core_, data);
  else if (name == "meta.xml") remember(meta_, data);
  else if (endsWith(name, ".opf")) remember(opf_, data);
  // Only documents with macros carry the macro project; their extension is
  // another, and programs refuse a document whose extension hides macros.
  if (name == "word/vbaProject.bin") wordMacros_ = true;
  else if (name == "xl/vbaProject.bin") sheetMacros_ = true;
  else if (name == "ppt/vbaProject.bin") slideMacros_ = true;
}

// Trailing blanks are trimmed, so "application/epub+zip\n" still gives "epub". The order of the
// checks settles mixed archives: content types with word/ win over an Android manifest.
std::string ZipPackage::type(const std::string& mimetype) const {
  std::string_view text = mimetype;
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  if (mimetype_.found) {
    for (const MimeType& m : kMimeTypes)
      if (text == m.text) return m.type;
  }
  if (contentTypes_) {
    if (word_) return wordMacros_ ? "docm" : "docx";
    if (sheets_) return sheetMacros_ ? "xlsm" : "xlsx";
    if (slides_) return slideMacros_ ? "pptm" : "pptx";
  }
  // An apk needs both the manifest and classes.dex; a META-INF/MANIFEST.MF without them gives jar.
  if (androidManifest_ && dex_) return "apk";
  if (javaManifest_) return "jar";
  return "zip";
}

// Returns a reference to a member, valid only as long as this package object lives.
const ZipEntryData& ZipPackage::titleEntry(const std::string& type) const {
  for (const char* office : {"docx", "docm", "xlsx", "xlsm", "pptx", "pptm"})
    if (type == office) return core_;
  for (const char* open : {"odt", "ods", "odp", "odg"})
    if (type == open) return meta_;
  if (type == "epub") return opf_;
  // none_ is never assigned, so its found stays false.
  return none_;
}

std::string dcTitle(std::string_view xml, size_t maxBytes) {
  static constexpr std::string_view kOpen = "<dc:title";
  static constexpr std::string_view kClose = "</dc:title";
  size_t at = 0;
  for (;;) {
    // Requiring '>', '/' or a blank after "<dc:title" skips longer tag names that share the
    // prefix, such as "<dc:titles".
    at = xml.find(kOpen, at);
    if (at == std::string_view::npos) return std::string();
    at += kOpen.size();
    if (at < xml.size() && (xml[at] == '>' || xml[at] == '/' || isBlank(xml[at]))) break;
  }
  const size_t tagEnd = xml.find('>', at);
  // A self-closing "<dc:title/>" has no text. tagEnd is past at, so tagEnd - 1 is in range.
  if (tagEnd == std::string_view::npos || xml[tagEnd - 1] == '/') return std::string();
  const size_t close = xml.find(kClose, tagEnd);
  if (close == std::string_view::npos) return std::string();
  const std::string_view raw = xml.substr(tagEnd + 1, close - tagEnd - 1);

  std::string decoded;
  // Decoding stops a few bytes past maxBytes, which bounds the work on a huge title while leaving
  // the cut below a whole character to trim.
  for (size_t i = 0; i < raw.size() && decoded.size() <= maxBytes + 4;) {
    const char c = raw[i];
    if (c == '&') {
      const size_t taken = decodeEntity(raw.substr(i), decoded);
      // When decodeEntity returns 0, the '&' falls through and is copied as an ordinary byte.
      if (taken > 0) {
        i += taken;
        continue;
      }
    }
    // Spaces and control bytes, tab and newline among them, collapse into one blank; every other
    // byte, UTF-8 lead bytes included, is copied.
    if (c == ' ' || static_cast<unsigned char>(c) < 0x20) appendBlank(decoded);
    else decoded += c;
    ++i;
  }
  // A title that is not UTF-8 keeps its valid leading part.
  std::string title = toUtf8(decoded.data(), decoded.size(), "UTF-8");
  if (title.size() > maxBytes) {
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
    title.resize(cut);
  }
  while (!title.empty() && title.back() == ' ') title.pop_back();
  return title;
}

bool inflateWhole(const uint8_t* data, size_t length, size_t limit, std::string& out) {
  // zlib's avail_in and avail_out are uInt, so larger sizes cannot go into one call.
  if (length > UINT_MAX || limit > UINT_MAX) return false;
  z_stream stream{};
  // Negative window bits: ZIP entries hold bare deflate data without a zlib header.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  // The whole limit is allocated up front, even when the output is small.
  out.assign(limit, '\0');
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(length);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(limit);
  // One call with all the input and output space. Z_STREAM_END comes only if the stream finished
  // within limit; a full buffer gives another result, and that counts as failure.
  const int result = inflate(&stream, Z_NO_FLUSH);
  const size_t produced = limit - stream.avail_out;
  inflateEnd(&stream);
  if (result != Z_STREAM_END) {
    out.clear();
    return false;
  }
  // Shrinks the buffer to the bytes actually produced.
  out.resize(produced);
  return true;
}

}  // namespace cbr
