/*
 * Recognizes a media container by the start of its header object's GUID, then reads the whole
 * header object and walks its child objects for the file size, creation time, media type and
 * title. analyze bounds and loads the header, and readObject fills one Found record from each
 * child in turn. The file is accepted only when a file-properties size was seen, a stream set a
 * type, and that size covers the header. Malformed objects give false instead of reads past the
 * header.
 */
#include "cbr/FileModuleAsf.h"

#include <cstdio>
#include <cstring>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
// Only the first 12 of the GUID's 16 bytes are compared, enough for the cheap check.
constexpr uint8_t kHeaderGuidStart[12] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA};
constexpr uint64_t kObjectHeader = 24;  // GUID, 64-bit size
// GUID, size at 16 and child count at 24, plus two bytes the walk steps over.
constexpr uint64_t kHeaderObjectFixed = 30;
constexpr uint64_t kMinHeaderSize = 30;
constexpr uint64_t kMaxObjectSize = 1024000;
constexpr uint32_t kMaxTitle = 1024;

constexpr char kFileProperties[] = "8CABDCA1-A947-11CF-8EE4-00C00C205365";
constexpr char kStreamProperties[] = "B7DC0791-A9B7-11CF-8EE6-00C00C205365";
constexpr char kContentDescription[] = "75B22633-668E-11CF-A6D9-00AA0062CE6C";
constexpr char kAudioMedia[] = "F8699E40-5B4D-11CF-A8FD-00805F5C442B";
constexpr char kAudioMediaOld[] = "E09469F8-5B4D-11CF-A8FD-00805F5C442B";
constexpr char kVideoMedia[] = "BC19EFC0-5B4D-11CF-A8FD-00805F5C442B";
constexpr char kVideoMediaOld[] = "C0EF19BC-5B4D-11CF-A8FD-00805F5C442B";

// A GUID as text ("8CABDCA1-A947-11CF-...") against its stored form: the first
// three groups little endian, the last two as they are written.
bool guidIs(ConstArray view, uint32_t at, const char* text) {
  uint8_t bytes[16];
  unsigned values[16];
  // The first three groups are stored reversed: "8CABDCA1" fills bytes 3, 2, 1, 0, so bytes[0] is
  // 0xA1.
  if (std::sscanf(text, "%2x%2x%2x%2x-%2x%2x-%2x%2x-%2x%2x-%2x%2x%2x%2x%2x%2x", &values[3], &values[2], &values[1],
                  &values[0], &values[5], &values[4], &values[7], &values[6], &values[8], &values[9], &values[10],
                  &values[11], &values[12], &values[13], &values[14], &values[15]) != 16)
    return false;
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(values[i]);
  return std::memcmp(view.sub(at, 16).data(), bytes, 16) == 0;
}

struct Found {
  bool haveSize = false;
  uint64_t size = 0;
  int64_t created = -1;
  std::string type;
  std::string title;
};

// One object of the header; false rejects the file.
bool readObject(ConstArray object, Found& found, uint64_t limit) {
  if (guidIs(object, 0, kFileProperties)) {
    // Too short for the fields at 40 and 48: ignored, not rejected.
    if (object.size() < 104) return true;
    found.size = le64(object, 40);
    if (found.size > limit) return false;
    found.haveSize = true;
    found.created = fileTime(le64(object, 48));
  } else if (guidIs(object, 0, kStreamProperties)) {
    if (object.size() < 78) return true;
    if (guidIs(object, 24, kAudioMedia) || guidIs(object, 24, kAudioMediaOld)) {
      // Audio fills only an empty type, so a header with both stream kinds ends as wmv in either
      // order.
      if (found.type.empty()) found.type = "wma";
    } else if (guidIs(object, 24, kVideoMedia) || guidIs(object, 24, kVideoMediaOld)) {
      found.type = "wmv";
    }
  } else if (guidIs(object, 0, kContentDescription)) {
    if (object.size() < 34) return true;
    const uint32_t length = std::min<uint32_t>(le16(object, 24), kMaxTitle);
    if (length > 3) {
      ConstArray title = object.sub(34, length);
      // E.g. length 11 gives 5 units; if the fifth is zero, 4 units (8 bytes) are converted.
      uint32_t units = length / 2;
      if (units > 0 && le16(title, (units - 1) * 2) == 0) --units;  // the stored terminator
      found.title = toUtf8(title.data(), units * 2, "UTF16");
    }
  }
  return true;
}

bool tracked(ConstArray object) {
  return guidIs(object, 0, kFileProperties) || guidIs(object, 0, kStreamProperties) ||
         guidIs(object, 0, kContentDescription);
}
}  // namespace

bool FileModuleAsf::check(const uint8_t* data, size_t length) {
  return length >= sizeof kHeaderGuidStart && std::memcmp(data, kHeaderGuidStart, sizeof kHeaderGuidStart) == 0;
}

bool FileModuleAsf::analyze(dt::Reader& reader, FoundFile& file) {
  return rejectOnBoundsFault([&] {
    uint8_t fixed[kHeaderObjectFixed];
    if (!fits(reader, 0, sizeof fixed) || !reader.read(0, fixed, sizeof fixed)) return false;
    const uint64_t headerSize = le64(ConstArray(fixed, sizeof fixed), 16);
    // The header must hold its fixed part, stay within kMaxObjectSize and fit in the window before
    // it is read whole.
    if (headerSize < kMinHeaderSize || headerSize > kMaxObjectSize || headerSize > reader.size()) return false;
    std::vector<uint8_t> header(headerSize);
    if (!reader.read(0, header.data(), header.size())) return false;
    const ConstArray view(header.data(), static_cast<uint32_t>(header.size()));
    // The loop also stops once no room for another object header remains, so a huge count cannot
    // walk past the header.
    const uint32_t objects = le32(view, 24);

    Found found;
    uint64_t pos = kHeaderObjectFixed;
    for (uint32_t i = 0; i < objects && pos + kObjectHeader <= headerSize; ++i) {
      const uint64_t size = le64(view, static_cast<uint32_t>(pos + 16));
      // An object must lie inside the header, and one shorter than its own header would loop.
      if (size < kObjectHeader || size > headerSize - pos) return false;
      const ConstArray object = view.sub(static_cast<uint32_t>(pos), static_cast<uint32_t>(size));
      if (tracked(object) && size > kMaxObjectSize) return false;
      if (!readObject(object, found, reader.size())) return false;
      pos += size;
    }
    // E.g. a 5000-byte header with a declared size of 4000 is rejected, since a file cannot be
    // shorter than its header.
    if (!found.haveSize || found.type.empty() || found.size < headerSize) return false;
    file.reset();
    file.size = found.size;
    file.setType(found.type);
    if (!found.title.empty()) file.setName(found.title);
    setTimeIfKnown(file, found.created);
    return true;
  });
}

}  // namespace cbr
