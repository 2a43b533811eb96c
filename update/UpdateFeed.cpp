/*
 * Reads an update feed by plain string search: parseUpdateFeed finds the first "<enclosure" and
 * then takes four attributes in a fixed order, each search starting after the previous value's
 * closing quote. It fills a local FeedEntry and copies it to entry only when all four are found
 * and the length parses, so entry is left as it was on failure. isNewerVersion compares version
 * texts byte by byte.
 */
#include "update/UpdateFeed.h"

#include <string_view>

#include "main/DebugLog.h"

namespace {

// Finds name="value" at or after pos; pos moves past the closing quote.
bool findAttribute(std::string_view body, size_t& pos, std::string_view name, std::string& value) {
  const std::string opening = std::string(name) + "=\"";
  const size_t start = body.find(opening, pos);
  if (start == std::string_view::npos) {
    DebugLog() << "Update(24)\n";
    return false;
  }
  const size_t valueStart = start + opening.size();
  // The value ends at the first quote; nothing in it is unescaped.
  const size_t end = body.find('"', valueStart);
  if (end == std::string_view::npos) {
    DebugLog() << "Update(30)\n";
    return false;
  }
  value.assign(body.substr(valueStart, end - valueStart));
  // Moving pos makes the order matter: a feed with url before version finds version, then no url
  // after it, and fails.
  pos = end + 1;
  return true;
}

// Decimal digits only, within 32 bits: a length that is no number cannot be
// checked against the download.
bool parseLength(const std::string& text, uint32_t& length) {
  // Ten digits hold 4294967295; anything longer is refused before the loop, so value, at most
  // 9999999999, fits in 64 bits.
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // For example, "4294967296" has ten digits but is one over the 32-bit maximum and is refused.
  if (value > UINT32_MAX) return false;
  length = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

bool parseUpdateFeed(const std::string& text, FeedEntry& entry) {
  const std::string_view body(text);
  size_t pos = body.find("<enclosure");
  if (pos == std::string_view::npos) {
    DebugLog() << "Update(232)\n";
    return false;
  }
  FeedEntry found;
  if (!findAttribute(body, pos, "version", found.version)) {
    DebugLog() << "Update(239)\n";
    return false;
  }
  if (!findAttribute(body, pos, "url", found.url)) {
    DebugLog() << "Update(245)\n";
    return false;
  }
  std::string length;
  if (!findAttribute(body, pos, "length", length) || !parseLength(length, found.length)) {
    DebugLog() << "Update(251)\n";
    return false;
  }
  if (!findAttribute(body, pos, "releaseNotesUrl", found.releaseNotesUrl)) {
    DebugLog() << "Update(257)\n";
    return false;
  }
  entry = found;
  return true;
}

bool isNewerVersion(const std::string& feedVersion, const std::string& currentVersion) {
  // std::string compares through char_traits<char>, i.e. as unsigned bytes.
  return feedVersion.compare(currentVersion) > 0;
}
