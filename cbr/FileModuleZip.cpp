#include "cbr/FileModuleZip.h"

#include <cstring>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"
#include "cbr/ZipPackage.h"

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
constexpr uint16_t kEncryptedFlag = 0x0001;
constexpr uint16_t kDataDescriptorFlag = 0x0008;
constexpr uint32_t kMethodAt = 8;
constexpr uint32_t kTimeAt = 10;
constexpr uint32_t kCompressedSizeAt = 18;
constexpr uint32_t kNameLengthAt = 26;
constexpr uint32_t kExtraLengthAt = 28;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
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

// A mimetype entry is one short line; anything longer is not one.
constexpr uint64_t kMaxMimetype = 128;
// Title parts are a few hundred bytes; these bounds keep a hostile one, say
// a small entry that inflates to gigabytes, from costing time or memory.
constexpr uint64_t kMaxTitlePart = 64 * 1024;
constexpr size_t kMaxTitle = 255;

std::string mimetypeOf(ByteSource& source, const ZipEntryData& entry) {
  if (!entry.found || entry.encrypted || entry.length > kMaxMimetype) return std::string();
  std::string text(entry.length, '\0');
  if (!source.read(entry.start, text.data(), text.size())) return std::string();
  return text;
}

std::string titleOf(ByteSource& source, const ZipEntryData& entry) {
  if (!entry.found || entry.encrypted || entry.length > kMaxTitlePart) return std::string();
  std::string bytes(entry.length, '\0');
  if (!source.read(entry.start, bytes.data(), bytes.size())) return std::string();
  if (entry.method == kStored) return dcTitle(bytes, kMaxTitle);
  std::string xml;
  if (entry.method != kDeflated ||
      !inflateWhole(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kMaxTitlePart, xml))
    return std::string();
  return dcTitle(xml, kMaxTitle);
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
    ZipPackage package;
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
          if (pos == 0) time = dosTime(le32(view, kTimeAt));
          if (flags & kDataDescriptorFlag) {
            pos = nextHeader(reader, dataStart);
            if (pos == ~0ull) return false;
          } else {
            uint64_t compressed = le32(view, kCompressedSizeAt);
            if (compressed == kSizesUnknown) zip64CompressedSize(names.sub(nameLength, extraLength), compressed);
            // A hostile 64-bit size would wrap the position back to an earlier header and walk forever.
            if (!fits(reader, dataStart, compressed)) return false;
            pos = dataStart + compressed;
          }
          if (pos > reader.size()) return false;
          ZipEntryData data;
          data.start = dataStart;
          data.length = pos - dataStart;
          data.method = le16(view, kMethodAt);
          data.encrypted = flags & kEncryptedFlag;
          data.found = true;
          package.add(std::string_view(reinterpret_cast<const char*>(nameExtra.data()), nameLength), data);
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
          const std::string type = package.type(mimetypeOf(source, package.mimetypeEntry()));
          // The first entry's name is one member's, not the archive's: without a title the archive keeps
          // the name of its place.
          const std::string title = titleOf(source, package.titleEntry(type));
          file.reset();
          file.size = end;
          file.setType(type);
          if (!title.empty()) file.setName(title);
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
