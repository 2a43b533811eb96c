// Shaping of names written to the Destination.
#include <glib.h>

#include <cstring>
#include <memory>

#include "main/Text.h"

namespace {

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

bool isReservedDeviceName(const std::string& name) {
  static const char* const kFixed[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char* reserved : kFixed) {
    if (g_ascii_strcasecmp(name.c_str(), reserved) == 0) return true;
  }
  if (name.size() != 4 || !g_ascii_isdigit(name[3])) return false;
  std::string stem = name.substr(0, 3);
  return g_ascii_strcasecmp(stem.c_str(), "COM") == 0 || g_ascii_strcasecmp(stem.c_str(), "LPT") == 0;
}

struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

// UTF-8 → charset (missing characters as \uXXXX) → UTF-8; false when either
// direction refuses the bytes.
bool roundTrip(const std::string& name, const std::string& charset, std::string& out) {
  gsize written = 0;
  GText encoded(g_convert_with_fallback(name.data(), static_cast<gssize>(name.size()), charset.c_str(), "UTF-8",
                                        nullptr, nullptr, &written, nullptr));
  if (!encoded) return false;
  gsize decodedLength = 0;
  GText decoded(g_convert(encoded.get(), static_cast<gssize>(written), "UTF-8", charset.c_str(), nullptr,
                          &decodedLength, nullptr));
  if (!decoded) return false;
  out.assign(decoded.get(), decodedLength);
  return true;
}

std::string validUtf8(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  const char* rest = name.data();
  const char* const end = name.data() + name.size();
  while (rest < end) {
    const gchar* validEnd = nullptr;
    g_utf8_validate(rest, static_cast<gssize>(end - rest), &validEnd);
    out.append(rest, static_cast<size_t>(validEnd - rest));
    if (validEnd == end) break;
    out += '_';
    rest = validEnd + 1;
  }
  return out;
}

std::string& destinationCharsetStore() {
  static std::string charset = "UTF-8";
  return charset;
}

}  // namespace

std::string safeFileName(const std::string& name) {
  if (name.empty()) return "_";
  std::string out = name;
  for (char& c : out) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || std::strchr("\"*/:<>?\\|", c) != nullptr) c = '_';
  }
  if (isReservedDeviceName(out) || out.back() == ' ' || out.back() == '.') out.back() = '_';
  return out;
}

namespace {
// Built by appending: gcc 12 warns (falsely) about "~" + substr at -O3.
std::string tildeAndTail(const std::string& name, size_t start) {
  std::string out("~");
  if (start < name.size()) out.append(name, start, std::string::npos);
  return out;
}
}  // namespace

std::string shortenBytes(const std::string& name, size_t n) {
  if (name.size() <= n) return name;
  // The tail starts at a character start strictly after (length - n), so it
  // never begins inside a multi-byte character and leaves room for the "~".
  size_t start = name.size() - n + 1;
  while (start < name.size() && isContinuationByte(static_cast<unsigned char>(name[start]))) ++start;
  return tildeAndTail(name, start);
}

std::string shortenChars(const std::string& name, size_t n) {
  // Characters are counted by their start bytes, which also works on bytes
  // that are not valid UTF-8 without reading past the end.
  size_t characters = 0;
  for (char c : name) {
    if (!isContinuationByte(static_cast<unsigned char>(c))) ++characters;
  }
  if (characters <= n) return name;
  if (n == 0) return "~";
  size_t keep = n - 1;
  size_t start = name.size();  // ends on the start byte of the first kept character
  while (keep > 0 && start > 0) {
    --start;
    if (!isContinuationByte(static_cast<unsigned char>(name[start]))) --keep;
  }
  return tildeAndTail(name, start);
}

std::string numberedName(const std::string& name, uint64_t number) {
  std::string stem = name;
  std::string extension;
  size_t dot = name.rfind('.');
  size_t separator = name.rfind(G_DIR_SEPARATOR);
  if (dot != std::string::npos && (separator == std::string::npos || separator < dot)) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  return stem + "-" + std::to_string(number) + extension;
}

bool uniqueName(const std::string& directory, std::string& name,
                const std::function<bool(const std::string&)>& exists, unsigned limit) {
  if (!exists(joinPath(directory, name))) return true;
  for (unsigned i = 1; i <= limit; ++i) {
    std::string candidate = numberedName(name, i);
    if (!exists(joinPath(directory, candidate))) {
      name = candidate;
      return true;
    }
  }
  return false;
}

std::string destinationRoundTrip(const std::string& name) {
  const std::string& charset = destinationCharset();
  std::string out;
  // Names from a damaged disk or a file's own metadata may hold bytes that are
  // not UTF-8: each such byte becomes "_", so the rest of the name and its
  // extension survive.
  // Nearly every name is whole UTF-8 already and goes as it is, uncopied.
  const bool whole = g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
  if (whole ? roundTrip(name, charset, out) : roundTrip(validUtf8(name), charset, out)) return out;
  return std::string();
}

const std::string& destinationCharset() { return destinationCharsetStore(); }

void setDestinationCharset(const std::string& charset) { destinationCharsetStore() = charset; }
