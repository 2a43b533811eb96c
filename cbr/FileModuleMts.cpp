#include "cbr/FileModuleMts.h"

#include <cstring>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
// A 4-byte arrival time stamp before each 188-byte transport packet.
constexpr uint64_t kPacket = 192;
constexpr uint32_t kSyncAt = 4;
constexpr uint8_t kSync = 0x47;
// The first packet: the program association table (PID 0, unit start).
constexpr uint8_t kPatHeader[4] = {0x47, 0x40, 0x00, 0x10};
constexpr uint8_t kNullHeader[4] = {0x47, 0x1F, 0xFF, 0x10};
constexpr uint64_t kMinSize = 65536;
}  // namespace

bool FileModuleMts::check(const uint8_t* data, size_t length) {
  return length >= 8 && std::memcmp(data + kSyncAt, kPatHeader, 4) == 0;
}

bool FileModuleMts::analyze(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  uint64_t size = kPacket;
  bool nullRun = false;
  for (uint64_t pos = kPacket; fits(reader, pos, kPacket); pos += kPacket) {
    uint8_t header[4];
    if (!source.read(pos + kSyncAt, header, sizeof header)) return false;
    if (header[0] != kSync) break;
    // Recorders close a stream with a run of null packets; what follows them is another file.
    const bool isNull = std::memcmp(header, kNullHeader, 4) == 0;
    if (nullRun && !isNull) break;
    nullRun = nullRun || isNull;
    size = pos + kPacket;
  }
  if (size < kMinSize) return false;
  file.reset();
  file.size = size;
  file.setType("mts");
  return true;
}

}  // namespace cbr
