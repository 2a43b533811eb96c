/*
 * Implements the helpers the modules share: a two-pass conversion to UTF-8 through GLib, the time
 * decoders with -1 for no time, the camera-trailer test and ASCII prefix matching. No helper keeps
 * state between calls.
 */
#include "cbr/ModuleHelpers.h"

#include <glib.h>

#include <cctype>
#include <cstring>
#include <memory>

#include "main/FileTime.h"

namespace cbr {

namespace {

// Lets unique_ptr release a GLib string with g_free.
struct GFree {
  void operator()(gchar* p) const { g_free(p); }
};

// One attempt; on a broken sequence, how many leading bytes were valid.
bool convertOnce(const char* bytes, size_t length, const char* charset, std::string& out, gsize& valid) {
  gsize read = 0, written = 0;
  GError* error = nullptr;
  std::unique_ptr<gchar, GFree> converted(
      g_convert_with_fallback(bytes, gssize(length), "UTF-8", charset, nullptr, &read, &written, &error));
  // read counts the input bytes converted before a failure, so it becomes the length of the valid
  // leading part.
  valid = read;
  if (converted) {
    out.assign(converted.get(), written);
    return true;
  }
  // Only an illegal or truncated sequence leaves a usable prefix; any other error, such as an
  // unknown charset, reports 0 valid bytes, so the caller gives up.
  const bool broken = error && error->domain == G_CONVERT_ERROR &&
                      (error->code == G_CONVERT_ERROR_ILLEGAL_SEQUENCE || error->code == G_CONVERT_ERROR_PARTIAL_INPUT);
  if (error) g_error_free(error);
  if (!broken) valid = 0;
  return false;
}

constexpr char kCameraTrailerTag[] = "cbipcbbl";
constexpr uint64_t kCameraTrailerTagAt = 2052;

}  // namespace

std::string toUtf8(const void* bytes, size_t length, const std::string& charset) {
  if (length == 0) return std::string();
  const char* from = charset == "UTF16" ? "UTF-16LE" : charset.c_str();
  const char* text = static_cast<const char*>(bytes);
  std::string out;
  gsize valid = 0;
  if (convertOnce(text, length, from, out, valid)) return out;
  // With nothing valid, or with every byte valid and still a failure, the result is ""; otherwise
  // only the prefix is converted again, e.g. 10 bytes broken at byte 7 retry bytes 0 to 6.
  if (valid == 0 || valid >= length) return std::string();
  gsize again = 0;
  return convertOnce(text, valid, from, out, again) ? out : std::string();
}

int64_t dosTime(uint32_t value) {
  const uint32_t seconds = dosTimeToUnix(static_cast<uint16_t>(value >> 16), static_cast<uint16_t>(value),
                                         DosDaylight::ByDate, DosFields::Strict);
  return seconds == kNoFileTime ? -1 : int64_t{seconds};
}

int64_t fileTime(uint64_t value) {
  const uint32_t seconds = fileTimeToUnix(value);
  return seconds == kNoFileTime ? -1 : int64_t{seconds};
}

uint64_t trailerEnd(dt::Reader& reader, uint64_t end) {
  // The trailer counts only when all 2,060 bytes fit in the window; its tag is the last 8 of them,
  // at end + 2052.
  if (!fits(reader, end, kCameraTrailerSize)) return end;
  char tag[8];
  if (!reader.read(end + kCameraTrailerTagAt, tag, sizeof tag)) return end;
  return std::memcmp(tag, kCameraTrailerTag, sizeof tag) == 0 ? end + kCameraTrailerSize : end;
}

void setTimeIfKnown(FoundFile& file, int64_t seconds) {
  if (seconds >= 0 && seconds < static_cast<int64_t>(UINT32_MAX)) file.setTime(static_cast<uint32_t>(seconds));
}

bool startsWithNoCase(const uint8_t* data, size_t length, const std::string& text) {
  if (length < text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(data[i]) != std::tolower(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace cbr
