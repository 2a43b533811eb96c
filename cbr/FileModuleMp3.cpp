#include "cbr/FileModuleMp3.h"

#include <cstring>
#include <string>

#include "cbr/ByteSource.h"
#include "cbr/CbrCharsets.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint64_t kId3v2Header = 10;
constexpr uint8_t kFooterFlag = 0x10;
constexpr uint8_t kExtendedHeaderFlag = 0x40;
constexpr uint32_t kMaxFrameBytes = 16384;  // of the tag's frames searched for a title
constexpr uint64_t kId3v1Size = 128;
constexpr uint32_t kId3v1Title = 30;
constexpr uint64_t kZeroSkip = 2048;
constexpr uint64_t kMinSize = 65536;

constexpr unsigned kBitrates[2][15] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},        // MPEG-2
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},  // MPEG-1
};
constexpr unsigned kSampleRates[3] = {44100, 48000, 32000};

// Length of the layer III frame whose header is h, or 0 when h is no such header.
// MPEG-2 frames hold half the samples at half the rate, so one formula serves both.
unsigned frameLength(const uint8_t* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
  const unsigned version = (h[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2 (0, MPEG-2.5, is not taken)
  if (version != 3 && version != 2) return 0;
  if (((h[1] >> 1) & 3) != 1) return 0;  // layer III
  const unsigned bitrate = kBitrates[version == 3][h[2] >> 4 == 15 ? 0 : h[2] >> 4];
  const unsigned rate = (h[2] >> 2) & 3;
  if (bitrate == 0 || rate > 2 || (h[3] & 3) == 2) return 0;
  return 144 * bitrate * 1000 / kSampleRates[rate] + ((h[2] >> 1) & 1);
}

uint32_t syncsafe(const uint8_t* p) { return uint32_t{p[0]} << 21 | uint32_t{p[1]} << 14 | uint32_t{p[2]} << 7 | p[3]; }
bool syncsafeValid(const uint8_t* p) { return ((p[0] | p[1] | p[2] | p[3]) & 0x80) == 0; }

void keepLonger(std::string& kept, const std::string& title) {
  if (title.size() > kept.size()) kept = title;
}

std::string trimmedTitle(const uint8_t* text, size_t length, const std::string& charset) {
  while (length > 0 && (text[length - 1] == 0 || text[length - 1] == ' ')) --length;
  if (charset.empty()) return std::string(reinterpret_cast<const char*>(text), length);
  return toUtf8(text, length, charset);
}

// Walks the frames of a tag for TIT2. Version 3 stores frame sizes as plain
// numbers, version 4 syncsafe.
void readTagTitle(ByteSource& source, uint64_t from, uint64_t end, unsigned version, std::string& title) {
  const uint64_t limit = std::min(end, from + kMaxFrameBytes);
  for (uint64_t pos = from; pos + kId3v2Header <= limit;) {
    uint8_t frame[kId3v2Header];
    if (!source.read(pos, frame, sizeof frame)) return;
    for (int i = 0; i < 4; ++i) {
      if (!((frame[i] >= 'A' && frame[i] <= 'Z') || (frame[i] >= '0' && frame[i] <= '9'))) return;
    }
    if (version == 4 && !syncsafeValid(frame + 4)) return;
    const uint32_t size = version == 4 ? syncsafe(frame + 4) : be32(ConstArray(frame, sizeof frame), 4);
    const uint16_t flags = static_cast<uint16_t>(frame[8] << 8 | frame[9]);
    if (flags & 0xB08F) return;
    if (std::memcmp(frame, "TIT2", 4) == 0 && size > 1 && size <= limit - pos - kId3v2Header) {
      std::vector<uint8_t> text(size);
      if (!source.read(pos + kId3v2Header, text.data(), size)) return;
      if (text[0] == 0) keepLonger(title, trimmedTitle(text.data() + 1, size - 1, CbrCharsets::instance().id3v2));
      if (text[0] == 3) keepLonger(title, trimmedTitle(text.data() + 1, size - 1, std::string()));
    }
    pos += kId3v2Header + size;
  }
}

// An ID3v2 tag at pos: its total size (0 when it is not a valid tag), and its title.
uint64_t readId3v2(ByteSource& source, uint64_t pos, std::string& title) {
  uint8_t h[14];
  if (!source.read(pos, h, kId3v2Header)) return 0;
  if (std::memcmp(h, "ID3", 3) != 0 || (h[3] != 3 && h[3] != 4) || h[4] == 0xFF || (h[5] & 0x0F) ||
      !syncsafeValid(h + 6))
    return 0;
  const uint64_t framesEnd = kId3v2Header + syncsafe(h + 6);
  const uint64_t size = framesEnd + ((h[5] & kFooterFlag) ? kId3v2Header : 0);
  uint64_t frames = kId3v2Header;
  if (h[5] & kExtendedHeaderFlag) {
    if (!source.read(pos + kId3v2Header, h + kId3v2Header, 4) || !syncsafeValid(h + kId3v2Header)) return 0;
    const uint32_t extended = syncsafe(h + kId3v2Header);
    if (extended <= 5) return 0;
    frames += extended;
  }
  readTagTitle(source, pos + frames, pos + framesEnd, h[3], title);
  return size;
}
}  // namespace

bool FileModuleMp3::check(const uint8_t* data, size_t length) {
  if (length >= 4 && std::memcmp(data, "ID3", 3) == 0 && (data[3] == 3 || data[3] == 4)) return true;
  for (size_t pos = 0; pos + 4 <= length;) {
    const unsigned frame = frameLength(data + pos);
    if (frame == 0) return false;
    if (pos + frame + 4 >= length) return true;
    pos += frame;
  }
  return false;
}

bool FileModuleMp3::analyze(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  std::string title;
  uint64_t pos = 0;
  uint8_t head[4];
  if (!source.read(0, head, sizeof head)) return false;
  if (std::memcmp(head, "ID3", 3) == 0) {
    pos = readId3v2(source, 0, title);
    // A tag that claims more than the window holds would make the file end beyond it.
    if (pos == 0 || pos > reader.size()) return false;
  }
  const uint64_t firstTagEnd = pos;
  bool sawFrame = false;
  while (source.read(pos, head, sizeof head)) {
    const unsigned frame = frameLength(head);
    if (frame != 0) {
      // A frame cut by the window's end is not part of what can be recovered.
      if (!fits(reader, pos, frame)) break;
      pos += frame;
      sawFrame = true;
    } else if (std::memcmp(head, "TAG", 3) == 0) {
      uint8_t tag[kId3v1Size];
      if (!source.read(pos, tag, sizeof tag)) break;
      keepLonger(title, trimmedTitle(tag + 3, kId3v1Title, CbrCharsets::instance().id3v1));
      pos += kId3v1Size;
      break;
    } else if (std::memcmp(head, "ID3", 3) == 0) {
      const uint64_t size = readId3v2(source, pos, title);
      if (size == 0 || !fits(reader, pos, size)) break;
      pos += size;
    } else if (head[0] == 0 && !sawFrame && pos == firstTagEnd) {
      // Padding that some taggers leave after the tag.
      uint8_t padding[kZeroSkip];
      const size_t room = static_cast<size_t>(std::min<uint64_t>(kZeroSkip, reader.size() - pos));
      if (!source.read(pos, padding, room)) break;
      const void* ff = std::memchr(padding, 0xFF, room);
      if (!ff) break;
      pos += static_cast<uint64_t>(static_cast<const uint8_t*>(ff) - padding);
    } else {
      break;
    }
  }
  if (pos <= kMinSize) return false;
  file.reset();
  file.size = pos;
  file.setType("mp3");
  if (!title.empty()) file.setName(title);
  return true;
}

}  // namespace cbr
