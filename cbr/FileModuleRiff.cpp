#include "cbr/FileModuleRiff.h"

#include <cstring>

#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint32_t kChunkHeader = 8;  // four-character identifier, 32-bit length

const char* typeOfForm(const uint8_t* form) {
  if (std::memcmp(form, "AVI ", 4) == 0) return "avi";
  if (std::memcmp(form, "RMID", 4) == 0) return "rmi";
  if (std::memcmp(form, "WAVE", 4) == 0) return "wav";
  if (std::memcmp(form, "ACON", 4) == 0) return "ani";
  if (std::memcmp(form, "WEBP", 4) == 0) return "webp";
  return "riff";
}
}  // namespace

bool FileModuleRiff::check(const uint8_t* data, size_t length) { return length >= 4 && std::memcmp(data, "RIFF", 4) == 0; }

bool FileModuleRiff::analyze(dt::Reader& reader, FoundFile& file) {
  uint8_t header[12];
  if (!fits(reader, 0, sizeof header) || !reader.read(0, header, sizeof header)) return false;
  const uint64_t size = uint64_t{le32(ConstArray(header, sizeof header), 4)} + kChunkHeader;
  // The form type read above lies inside the file.
  if (size < sizeof header || size > reader.size()) return false;
  uint64_t end = size;
  // Some writers pad with a JUNK chunk after the RIFF chunk, outside its length.
  uint8_t junk[kChunkHeader];
  if (fits(reader, end, sizeof junk) && reader.read(end, junk, sizeof junk) && std::memcmp(junk, "JUNK", 4) == 0) {
    const uint64_t junkEnd = end + kChunkHeader + le32(ConstArray(junk, sizeof junk), 4);
    if (junkEnd <= reader.size()) end = junkEnd;
  }
  file.reset();
  file.size = end;
  file.setType(typeOfForm(header + 8));
  return true;
}

}  // namespace cbr
