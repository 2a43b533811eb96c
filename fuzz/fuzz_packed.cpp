// The packed-image reader over arbitrary bytes, and over a valid scrambled
// header (claiming the input's first bytes as length) followed by garbage.
#include <cstddef>
#include <cstdint>
#include <string>

#include "main/ConfigFile.h"
#include "main/DebugLog.h"

namespace {

std::string scrambled(std::string image) {
  for (size_t i = 0; i + 1 < image.size(); ++i) image[i] = static_cast<char>(image[i] ^ image[i + 1]);
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (selectDebugSink("null"), true);
  (void)quiet;
  const std::string raw(reinterpret_cast<const char*>(data), size);
  std::string bytes;
  unpackBytes(raw, bytes);

  if (size >= 4) {
    std::string plain = raw.substr(0, 4) + raw.substr(0, 4) + raw.substr(4);
    std::string out;
    if (unpackBytes(scrambled(plain), out)) {
      // Success means the declared length was honoured exactly.
      const uint32_t declared = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                                static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
      if (out.size() != declared) __builtin_trap();
    }
  }

  // What packs must unpack to itself.
  std::string image, back;
  if (!packBytes(raw, image) || !unpackBytes(image, back) || back != raw) __builtin_trap();
  return 0;
}
