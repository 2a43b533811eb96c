#include "cbr/FileModuleZip.h"

#include <cstring>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint16_t kLocalHeader = 0x0403;
constexpr uint16_t kArchiveExtraData = 0x0806;
constexpr uint16_t kCentralHeader = 0x0201;
constexpr uint16_t kDigitalSignature = 0x0505;
constexpr uint16_t kZip64End = 0x0606;
constexpr uint16_t kZip64Locator = 0x0706;
constexpr uint16_t kEndOfCentralDirectory = 0x0605;

constexpr uint64_t kLocalFixed = 30;
constexpr uint32_t kFlagsAt = 6;
constexpr uint16_t kDataDescriptorFlag = 0x0008;
constexpr uint16_t kUtf8NameFlag = 0x0800;
constexpr uint32_t kTimeAt = 10;
constexpr uint32_t kCompressedSizeAt = 18;
constexpr uint32_t kNameLengthAt = 26;
constexpr uint32_t kExtraLengthAt = 28;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint32_t kSizesUnknown = 0xFFFFFFFF;

constexpr uint64_t kCentralFixed = 46;
constexpr uint64_t kEndFixed = 22;

// Entries written with a data descriptor carry no size: their data reaches to the next header.
// Small pieces, since streamed archives hold many small members and every
// byte read past the archive's end counts against the zip search's allowance.
constexpr size_t kSearchPiece = 4 * 1024;
constexpr uint64_t kSearchLimit = 10 * 1024 * 1024;

// Order in which the records after the local headers may appear.
int phaseOf(uint16_t tag) {
  switch (tag) {
    case kLocalHeader: return 0;
    case kArchiveExtraData: return 1;
    case kCentralHeader: return 2;
    case kDigitalSignature: return 3;
    case kZip64End: return 4;
    case kZip64Locator: return 5;
    case kEndOfCentralDirectory: return 6;
    default: return -1;
  }
}

// Where the next local or central header begins after `from`; ~0 when none lies within the limit.
uint64_t nextHeader(dt::Reader& reader, uint64_t from) {
  PieceScan scan(reader, from, from + kSearchLimit, kSearchPiece, 3);
  while (scan.next()) {
    const uint8_t* data = scan.data();
    const size_t length = scan.length();
    for (size_t i = 0; i + 3 < length; ++i) {
      const void* p = std::memchr(data + i, 'P', length - 3 - i);
      if (!p) break;
      i = static_cast<size_t>(static_cast<const uint8_t*>(p) - data);
      if (data[i + 1] == 'K' && ((data[i + 2] == 3 && data[i + 3] == 4) || (data[i + 2] == 1 && data[i + 3] == 2)))
        return scan.position() + i;
    }
  }
  return ~0ull;
}

// The 64-bit compressed size from a ZIP64 extended field, when the header's own is all ones.
bool zip64CompressedSize(ConstArray extra, uint64_t& size) {
  for (uint32_t at = 0; at + 4 <= extra.size();) {
    const uint16_t id = le16(extra, at);
    const uint16_t length = le16(extra, at + 2);
    if (id == kZip64ExtraId && length >= 16) {
      size = le64(extra, at + 4 + 8);  // after the uncompressed size
      return true;
    }
    at += 4u + length;
  }
  return false;
}

// The first entry's name as the archive's name: its first path component.
std::string entryName(ConstArray name, bool utf8) {
  uint32_t length = 0;
  while (length < name.size() && name.u8(length) != '/' && name.u8(length) != '\\') ++length;
  return toUtf8(name.data(), length, utf8 ? "UTF-8" : "CP437");
}
}  // namespace

bool FileModuleZip::check(const uint8_t* data, size_t length) {
  return length >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4;
}

bool FileModuleZip::analyze(dt::Reader& reader, FoundFile& file) {
  return rejectOnBoundsFault([&] {
    ByteSource source(reader);
    uint64_t pos = 0;
    int phase = 0;
    std::string name;
    int64_t time = -1;
    for (;;) {
      uint8_t head[kCentralFixed];
      if (!source.read(pos, head, 4) || head[0] != 'P' || head[1] != 'K') return false;
      const uint16_t tag = le16(ConstArray(head, 4), 2);
      const int next = phaseOf(tag);
      if (next < phase || (tag == kLocalHeader && phase != 0)) return false;
      phase = next;
      const ConstArray view(head, sizeof head);
      switch (tag) {
        case kLocalHeader: {
          if (!source.read(pos, head, kLocalFixed)) return false;
          const uint16_t nameLength = le16(view, kNameLengthAt);
          const uint16_t extraLength = le16(view, kExtraLengthAt);
          const uint16_t flags = le16(view, kFlagsAt);
          const uint64_t dataStart = pos + kLocalFixed + nameLength + extraLength;
          std::vector<uint8_t> nameExtra(size_t{nameLength} + extraLength);
          if (!source.read(pos + kLocalFixed, nameExtra.data(), nameExtra.size())) return false;
          const ConstArray names(nameExtra.data(), static_cast<uint32_t>(nameExtra.size()));
          if (pos == 0) {
            name = entryName(names.sub(0, nameLength), flags & kUtf8NameFlag);
            time = dosTime(le32(view, kTimeAt));
          }
          if (flags & kDataDescriptorFlag) {
            pos = nextHeader(reader, dataStart);
            if (pos == ~0ull) return false;
          } else {
            uint64_t compressed = le32(view, kCompressedSizeAt);
            if (compressed == kSizesUnknown) zip64CompressedSize(names.sub(nameLength, extraLength), compressed);
            pos = dataStart + compressed;
          }
          break;
        }
        case kArchiveExtraData:
          if (!source.read(pos, head, 8)) return false;
          pos += 8 + uint64_t{le32(view, 4)};
          break;
        case kCentralHeader:
          if (!source.read(pos, head, kCentralFixed)) return false;
          pos += kCentralFixed + le16(view, 28) + le16(view, 30) + le16(view, 32);
          break;
        case kDigitalSignature:
          if (!source.read(pos, head, 6)) return false;
          pos += 6 + uint64_t{le16(view, 4)};
          break;
        case kZip64End: {
          if (!source.read(pos, head, 12)) return false;
          const uint64_t size = le64(view, 4);
          if (size > reader.size()) return false;
          pos += 12 + size;
          break;
        }
        case kZip64Locator:
          pos += 20;
          break;
        case kEndOfCentralDirectory: {
          if (!source.read(pos, head, kEndFixed)) return false;
          const uint64_t end = pos + kEndFixed + le16(view, 20);
          if (end > reader.size()) return false;
          file.reset();
          file.size = end;
          file.setType("zip");
          if (!name.empty()) file.setName(name);
          setTimeIfKnown(file, time);
          return true;
        }
        default: return false;
      }
      if (pos > reader.size()) return false;
    }
  });
}

}  // namespace cbr
