#include "cbr/FileModuleMkv.h"

#include <cstring>
#include <string>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint32_t kEbml = 0x1A45DFA3;
constexpr uint32_t kDocType = 0x4282;
constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kCluster = 0x1F43B675;
constexpr uint32_t kVoid = 0xEC;
constexpr uint32_t kCrc32 = 0xBF;
constexpr uint64_t kUnknownSize = ~0ull;
constexpr uint64_t kMaxHeader = 1024;  // the EBML header holds a handful of short fields
constexpr uint64_t kMaxDocType = 32;

struct Element {
  uint32_t id = 0;
  uint64_t size = 0;  // kUnknownSize when the writer did not know it
  uint64_t data = 0;  // offset of the element's data
};

// An element's ID keeps its length marker (1 to 4 bytes); its size drops it
// (1 to 8 bytes), all value bits set meaning "unknown".
bool readElement(ByteSource& source, uint64_t pos, Element& out) {
  uint8_t head[12];
  uint8_t first;
  if (!source.byte(pos, first) || first == 0) return false;
  unsigned idLength = 1;
  while (idLength <= 4 && !(first & (0x80 >> (idLength - 1)))) ++idLength;
  if (idLength > 4 || !source.read(pos, head, idLength)) return false;
  uint32_t id = 0;
  for (unsigned i = 0; i < idLength; ++i) id = id << 8 | head[i];
  uint8_t sizeFirst;
  if (!source.byte(pos + idLength, sizeFirst) || sizeFirst == 0) return false;
  unsigned sizeLength = 1;
  while (!(sizeFirst & (0x80 >> (sizeLength - 1)))) ++sizeLength;
  if (!source.read(pos + idLength, head, sizeLength)) return false;
  uint64_t size = head[0] & (0xFF >> sizeLength);
  bool allOnes = size == (0xFFu >> sizeLength);
  for (unsigned i = 1; i < sizeLength; ++i) {
    size = size << 8 | head[i];
    allOnes = allOnes && head[i] == 0xFF;
  }
  out.id = id;
  out.size = allOnes ? kUnknownSize : size;
  out.data = pos + idLength + sizeLength;
  return true;
}

bool levelOne(uint32_t id) {
  switch (id) {
    case 0x114D9B74:  // SeekHead
    case 0x1549A966:  // Info
    case 0x1654AE6B:  // Tracks
    case kCluster:
    case 0x1C53BB6B:  // Cues
    case 0x1941A469:  // Attachments
    case 0x1043A770:  // Chapters
    case 0x1254C367:  // Tags
      return true;
    default:
      return false;
  }
}

bool clusterChild(uint32_t id) {
  switch (id) {
    case 0xE7:    // Timestamp
    case 0xA3:    // SimpleBlock
    case 0xA0:    // BlockGroup
    case 0xA7:    // Position
    case 0xAB:    // PrevSize
    case 0xAF:    // EncryptedBlock
    case 0x5854:  // SilentTracks
    case kVoid:
    case kCrc32:
      return true;
    default:
      return false;
  }
}

// The end of a cluster whose writer streamed it out without its size: its
// children run up to the next element that cannot belong to a cluster.
void clusterEnd(ByteSource& source, uint64_t pos, uint64_t& end) {
  Element child;
  // A child that would run past the window is stray bytes after the last one.
  while (pos < source.size() && readElement(source, pos, child) && clusterChild(child.id)) {
    if (child.size == kUnknownSize || child.size > source.size() - child.data) break;
    pos = child.data + child.size;
  }
  end = pos;
}

// A segment of unknown size (a live recording) ends where its level-1
// elements stop. Void and CRC elements are one-byte IDs that stray bytes
// easily imitate, so they count only among the leading elements, where
// writers put them.
bool segmentEnd(ByteSource& source, uint64_t pos, uint64_t& end) {
  bool clusters = false;
  Element element;
  while (pos < source.size() && readElement(source, pos, element)) {
    const bool filler = element.id == kVoid || element.id == kCrc32;
    if (!levelOne(element.id) && !(filler && !clusters)) break;
    clusters = clusters || element.id == kCluster;
    if (element.size == kUnknownSize) {
      if (element.id != kCluster) break;
      clusterEnd(source, element.data, pos);
      continue;
    }
    if (element.size > source.size() - element.data) break;
    pos = element.data + element.size;
  }
  if (!clusters) return false;
  end = pos;
  return true;
}
}  // namespace

bool FileModuleMkv::check(const uint8_t* data, size_t length) {
  return length >= 4 && data[0] == 0x1A && data[1] == 0x45 && data[2] == 0xDF && data[3] == 0xA3;
}

bool FileModuleMkv::analyze(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  Element header;
  if (!readElement(source, 0, header) || header.id != kEbml || header.size > kMaxHeader) return false;
  const uint64_t headerEnd = header.data + header.size;
  // A missing DocType means Matroska, its default.
  std::string docType = "matroska";
  for (uint64_t pos = header.data; pos < headerEnd;) {
    Element field;
    if (!readElement(source, pos, field) || field.size > headerEnd - field.data) return false;
    if (field.id == kDocType) {
      if (field.size > kMaxDocType) return false;
      char text[kMaxDocType];
      if (!source.read(field.data, text, field.size)) return false;
      docType.assign(text, strnlen(text, field.size));
    }
    pos = field.data + field.size;
  }
  const char* type = docType == "matroska" ? "mkv" : docType == "webm" ? "webm" : nullptr;
  if (!type) return false;
  Element segment;
  if (!readElement(source, headerEnd, segment) || segment.id != kSegment) return false;
  uint64_t end = 0;
  if (segment.size == kUnknownSize) {
    if (!segmentEnd(source, segment.data, end)) return false;
  } else {
    if (segment.size > reader.size() - segment.data) return false;
    end = segment.data + segment.size;
  }
  file.reset();
  file.size = end;
  file.setType(type);
  return true;
}

}  // namespace cbr
