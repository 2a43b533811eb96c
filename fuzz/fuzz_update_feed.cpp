// The update feed reader and the download name over arbitrary bytes: both
// take their input from a server that may be hostile.
#include <cstddef>
#include <cstdint>
#include <string>

#include "main/DebugLog.h"
#include "update/UpdateDownload.h"
#include "update/UpdateFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (selectDebugSink("null"), true);
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);

  FeedEntry entry;
  if (parseUpdateFeed(text, entry)) {
    // A value ends at its closing quote, so none can hold one, and every
    // value is a piece of the feed after its enclosure.
    const size_t enclosure = text.find("<enclosure");
    if (enclosure == std::string::npos) __builtin_trap();
    for (const std::string* value : {&entry.version, &entry.url, &entry.releaseNotesUrl}) {
      if (value->find('"') != std::string::npos) __builtin_trap();
      if (text.find("=\"" + *value + "\"", enclosure) == std::string::npos) __builtin_trap();
    }
  }

  const std::string name = downloadFileName(text);
  if (!name.empty()) {
    if (name.find('/') != std::string::npos || name[0] == '.' || name[0] == '-') __builtin_trap();
    if (name.size() > kDownloadNameLimit) __builtin_trap();
    for (char c : name) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7f) __builtin_trap();
    }
  }
  return 0;
}
