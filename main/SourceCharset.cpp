/*
 * Converts names from disk character sets to UTF-8 through glib. The current source set is kept in
 * a function-local state. That state follows the oemCharset preference through a hook registered
 * at static initialisation. On an invalid sequence, the valid prefix is converted again instead of
 * losing the whole name.
 */
#include "main/SourceCharset.h"

#include <glib.h>

#include <cctype>
#include <memory>

#include "main/Settings.h"

namespace {
struct CharsetState {
  // Used until the hook or setSourceCharset sets another value.
  std::string name = "CP437";
  int codepage = 437;
};

CharsetState& state() {
  static CharsetState charsetState;
  return charsetState;
}

// "cp850" gives 850, "CP1251x" gives 1251, and "UTF-8" or a bare "CP" gives 0.
int codepageOf(const std::string& name) {
  if (name.size() < 3 || std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
      std::toupper(static_cast<unsigned char>(name[1])) != 'P')
    return 0;
  int number = 0;
  for (size_t i = 2; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
    number = number * 10 + (name[i] - '0');
    // Stops the number before int overflow on a long digit run.
    if (number > 1000000) return 0;  // no code page is that large
  }
  return number;
}

struct GFreeDeleter {
  void operator()(gchar* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<gchar, GFreeDeleter>;

// One conversion attempt; on an invalid or cut sequence, how far the input was valid.
bool convert(const char* bytes, size_t length, const std::string& charset, std::string& out, gsize& validBytes) {
  gsize read = 0, written = 0;
  GError* error = nullptr;
  // read counts input bytes consumed; on an illegal sequence, it marks where the valid part ends.
  GString_ converted(g_convert(bytes, gssize(length), "UTF-8", charset.c_str(), &read, &written, &error));
  validBytes = read;
  if (converted) {
    out.assign(converted.get(), written);
    return true;
  }
  const bool partial = error && error->domain == G_CONVERT_ERROR &&
                       (error->code == G_CONVERT_ERROR_ILLEGAL_SEQUENCE || error->code == G_CONVERT_ERROR_PARTIAL_INPUT);
  if (error) g_error_free(error);
  // Other errors, such as an unknown character set, report no valid prefix, so the caller gives
  // up.
  if (!partial) validBytes = 0;
  return false;
}

// The decoder follows the oemCharset preference.
const bool kHookRegistered = (Settings::setOemCharsetHook(&setSourceCharset), true);
}  // namespace

const std::string& sourceCharset() { return state().name; }
int sourceCodepage() { return state().codepage; }

void setSourceCharset(const std::string& name) {
  state().name = name;
  state().codepage = codepageOf(name);
}

std::string charsetToUtf8(const void* bytes, size_t length, const std::string& charset) {
  (void)kHookRegistered;
  // Empty input gives an empty result without calling glib.
  if (length == 0) return std::string();
  const char* text = static_cast<const char*>(bytes);
  std::string out;
  gsize valid = 0;
  if (convert(text, length, charset, out, valid)) return out;
  // For 10 bytes with an illegal byte at offset 7, valid is 7, and bytes 0 to 6 are converted
  // again. An illegal first byte gives an empty result.
  if (valid == 0 || valid >= length) return std::string();
  gsize again = 0;
  return convert(text, valid, charset, out, again) ? out : std::string();
}

std::string oemToUtf8(const void* bytes, size_t length) { return charsetToUtf8(bytes, length, sourceCharset()); }
std::string oemToUtf8(const std::string& bytes) { return oemToUtf8(bytes.data(), bytes.size()); }

std::string utf16UnitToUtf8(uint16_t unit) {
  // A surrogate half is no character on its own, so it gives an empty string.
  if (unit >= 0xD800 && unit <= 0xDFFF) return std::string();
  char buffer[8];
  const gint n = g_unichar_to_utf8(unit, buffer);
  // g_unichar_to_utf8 writes at most six bytes, which fits the eight-byte buffer.
  return std::string(buffer, size_t(n));
}

