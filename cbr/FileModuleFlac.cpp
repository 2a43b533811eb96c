/*
 * Measures a FLAC stream by walking it. STREAMINFO supplies the sample rate, sample width, block
 * size bounds and total sample count, and the metadata blocks are followed by their lengths to the
 * first audio frame. Each frame header is parsed and checked by its CRC-8. BitReader then skips
 * the subframes bit by bit to find where the frame ends, and the CRC-16 over the whole frame
 * confirms that end. The size is the end of the last frame accepted.
 */
#include "cbr/FileModuleFlac.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint64_t kMarker = 4;          // "fLaC"
constexpr uint64_t kBlockHeader = 4;     // last flag, type, 24-bit length
constexpr uint32_t kStreamInfoSize = 34;
constexpr unsigned kMaxBlocks = 4096;    // metadata blocks: far more than any tagger writes
// 16 MiB in bits; a Rice quotient longer than this is taken as no sample, which also bounds the
// unary scan.
constexpr uint64_t kMaxFrameBits = 8ull * 16 * 1024 * 1024;  // a frame is bounded by its samples

// Reads bits most significant first through the candidate's window, from a
// buffer of its own that moves forward with the walk, so that every byte of
// the frames is read once from the Source.
class BitReader {
 public:
  explicit BitReader(dt::Reader& reader) : reader_(reader) {}
  void seek(uint64_t offset) { bit_ = offset * 8; }
  // Gathers up to 32 bits across byte boundaries, taking from each byte only its unread bits; at
  // bit 5 with count 6, the first byte gives its low 3 bits and the next byte its top 3.
  bool bits(unsigned count, uint32_t& value) {
    value = 0;
    while (count > 0) {
      uint8_t byte;
      if (!fetch(bit_ / 8, byte)) return false;
      const unsigned offset = bit_ % 8;
      const unsigned take = std::min(count, 8 - offset);
      value = value << take | ((byte >> (8 - offset - take)) & ((1u << take) - 1));
      bit_ += take;
      count -= take;
    }
    return true;
  }
  // Advances even when it fails; it succeeds while the new position lies inside the reader, or
  // exactly at its end on a byte boundary, so a frame may end on the last byte.
  bool skip(uint64_t count) {
    bit_ += count;
    return bit_ / 8 < reader_.size() || (bit_ % 8 == 0 && bit_ / 8 == reader_.size());
  }
  // Zeros up to the next one bit (the quotient of a Rice code), at most limit.
  bool unary(uint64_t limit, uint64_t& zeros) {
    zeros = 0;
    for (;;) {
      uint8_t byte;
      if (!fetch(bit_ / 8, byte)) return false;
      const unsigned offset = bit_ % 8;
      // Shifting left drops the bits already read. The shifted value is promoted to a 32-bit int,
      // so __builtin_clz counts 24 extra zeros. Example: byte 0x2C at offset 0 gives lead 2, and
      // the position moves 3 bits, past the one bit.
      const uint8_t rest = static_cast<uint8_t>(byte << offset);
      if (rest != 0) {
        const unsigned lead = static_cast<unsigned>(__builtin_clz(rest)) - 24;
        zeros += lead;
        bit_ += lead + 1;
        return zeros <= limit;
      }
      zeros += 8 - offset;
      bit_ += 8 - offset;
      if (zeros > limit) return false;
    }
  }
  uint64_t bit() const { return bit_; }
  void alignToByte() { bit_ = (bit_ + 7) / 8 * 8; }
  // CRC-16 of a frame including its stored CRC: zero when the frame is intact.
  bool crc16Zero(uint64_t from, uint64_t to);

 private:
  bool fetch(uint64_t offset, uint8_t& byte) {
    // A miss refills the buffer from the requested offset, up to kChunk bytes or the reader's end;
    // a failed read empties it, so the next call reads again.
    if (offset < start_ || offset - start_ >= buffer_.size()) {
      if (offset >= reader_.size()) return false;
      buffer_.resize(static_cast<size_t>(std::min<uint64_t>(ByteSource::kChunk, reader_.size() - offset)));
      if (!reader_.read(offset, buffer_.data(), buffer_.size())) {
        buffer_.clear();
        return false;
      }
      start_ = offset;
    }
    byte = buffer_[offset - start_];
    return true;
  }

  dt::Reader& reader_;
  uint64_t bit_ = 0;
  std::vector<uint8_t> buffer_;
  uint64_t start_ = 0;
};

uint8_t crc8(const uint8_t* data, size_t length) {
  uint8_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    // CRC-8 with polynomial 0x07 and a zero start, taken most significant bit first.
    for (int b = 0; b < 8; ++b) crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

struct Crc16Table {
  uint16_t value[256];
  Crc16Table() {
    for (unsigned i = 0; i < 256; ++i) {
      // Each entry is the CRC-16 (polynomial 0x8005, most significant bit first) of one byte
      // placed in the register's high half.
      uint16_t crc = static_cast<uint16_t>(i << 8);
      for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
      value[i] = crc;
    }
  }
};

bool BitReader::crc16Zero(uint64_t from, uint64_t to) {
  static const Crc16Table table;
  uint16_t crc = 0;
  for (uint64_t pos = from; pos < to; ++pos) {
    uint8_t byte;
    if (!fetch(pos, byte)) return false;
    // With a zero start and no final inversion, feeding the stored CRC after the data leaves the
    // register at zero.
    crc = static_cast<uint16_t>(crc << 8 ^ table.value[(crc >> 8) ^ byte]);
  }
  return crc == 0;
}

struct StreamInfo {
  unsigned bitsPerSample = 0;
  uint64_t totalSamples = 0;  // 0: not known to the writer
  uint32_t sampleRate = 0;
};

struct FrameHeader {
  uint32_t blockSize = 0;
  unsigned channelAssignment = 0;
  unsigned bitsPerSample = 0;
  uint64_t number = 0;   // frame number, or first sample number with variable block sizes
  bool variable = false;
  uint64_t length = 0;   // bytes up to the subframes
};

bool readFrameHeader(ByteSource& source, uint64_t pos, const StreamInfo& info, FrameHeader& out) {
  uint8_t head[16];
  if (!source.read(pos, head, 5)) return false;
  // The sync code is 0xFF followed by 0xF8 or 0xF9; the low bit of the second byte marks variable
  // block sizes.
  if (head[0] != 0xFF || (head[1] & 0xFE) != 0xF8) return false;
  out.variable = head[1] & 1;
  const unsigned blockCode = head[2] >> 4;
  const unsigned rateCode = head[2] & 0x0F;
  out.channelAssignment = head[3] >> 4;
  const unsigned sizeCode = (head[3] >> 1) & 7;
  // Refuses the reserved codes: block code 0, rate code 15, channel assignments above 10, sample
  // size code 3 and the set low bit of the fourth byte.
  if (blockCode == 0 || rateCode == 15 || out.channelAssignment > 10 || sizeCode == 3 || (head[3] & 1)) return false;
  static constexpr unsigned kSampleSizes[8] = {0, 8, 12, 0, 16, 20, 24, 32};
  out.bitsPerSample = sizeCode == 0 ? info.bitsPerSample : kSampleSizes[sizeCode];
  // The frame or sample number in the coding UTF-8 uses for characters, up to 7 bytes.
  unsigned numberLength = 1;
  uint64_t number = head[4];
  // A first byte of the form 10xxxxxx and the byte 0xFF are refused. Example: 0xC3 has two leading
  // ones, so numberLength is 2 and the first byte gives 3; a continuation byte 0x85 then makes 3
  // << 6 | 5 = 197.
  if (head[4] & 0x80) {
    if ((head[4] & 0xC0) == 0x80 || head[4] == 0xFF) return false;
    while (head[4] & (0x80 >> numberLength)) ++numberLength;
    number = head[4] & (0x7F >> numberLength);
    if (!source.read(pos + 5, head + 5, numberLength - 1)) return false;
    for (unsigned i = 1; i < numberLength; ++i) {
      if ((head[4 + i] & 0xC0) != 0x80) return false;
      number = number << 6 | (head[4 + i] & 0x3F);
    }
  }
  unsigned length = 4 + numberLength;
  // Codes 6 and 7 add one or two bytes holding the block size minus one, and rate codes 12 to 14
  // add one or two rate bytes. The read also takes the CRC-8 byte; the 16-byte head fits the
  // longest case of 4 + 7 + 4 + 1.
  const unsigned extra = (blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0) + (rateCode == 12 ? 1 : rateCode >= 13 ? 2 : 0);
  if (!source.read(pos + length, head + length, extra + 1)) return false;
  if (blockCode == 1) {
    out.blockSize = 192;
  } else if (blockCode <= 5) {
    out.blockSize = 576u << (blockCode - 2);
  } else if (blockCode == 6) {
    // The block size bytes come first among the extra bytes, so they sit at head[length] before
    // length is advanced.
    out.blockSize = head[length] + 1u;
  } else if (blockCode == 7) {
    out.blockSize = (head[length] << 8 | head[length + 1]) + 1u;
  } else {
    out.blockSize = 256u << (blockCode - 8);
  }
  length += extra;
  if (crc8(head, length) != head[length]) return false;
  out.number = number;
  out.length = length + 1;
  return out.bitsPerSample != 0;
}

bool residual(BitReader& bits, uint32_t blockSize, unsigned order) {
  uint32_t method;
  uint32_t partitionOrder;
  if (!bits.bits(2, method) || method > 1 || !bits.bits(4, partitionOrder)) return false;
  const unsigned paramBits = method == 0 ? 4 : 5;
  const uint32_t escape = (1u << paramBits) - 1;
  const uint32_t partitions = 1u << partitionOrder;
  // A block splits into 2^partitionOrder equal partitions, and the first holds order fewer samples
  // because the warm-up samples come before it. Block 4096, partition order 4 and order 2 give 16
  // partitions of 256, the first with 254.
  if (blockSize % partitions != 0 || (blockSize >> partitionOrder) < order) return false;
  for (uint32_t p = 0; p < partitions; ++p) {
    const uint32_t samples = (blockSize >> partitionOrder) - (p == 0 ? order : 0);
    uint32_t parameter;
    if (!bits.bits(paramBits, parameter)) return false;
    if (parameter == escape) {
      uint32_t raw;
      if (!bits.bits(5, raw) || !bits.skip(uint64_t{raw} * samples)) return false;
      continue;
    }
    for (uint32_t s = 0; s < samples; ++s) {
      uint64_t zeros;
      // A quotient longer than a frame can hold is not a sample.
      if (!bits.unary(kMaxFrameBits, zeros) || !bits.skip(parameter)) return false;
    }
  }
  return true;
}

bool subframe(BitReader& bits, uint32_t blockSize, unsigned sampleBits) {
  uint32_t head;
  if (!bits.bits(8, head) || (head & 0x80)) return false;
  const unsigned type = (head >> 1) & 0x3F;
  if (head & 1) {
    uint64_t wasted;
    // The wasted bit count k is stored as k-1 zeros and a one; at least one bit of sample must
    // remain after removing it.
    if (!bits.unary(sampleBits, wasted) || wasted + 1 >= sampleBits) return false;
    sampleBits -= static_cast<unsigned>(wasted + 1);
  }
  // Type 0 is one constant sample, type 1 stores every sample verbatim, types 8 to 12 are fixed
  // predictors of order 0 to 4, and types from 32 are LPC of order 1 to 32; any other type is
  // refused.
  if (type == 0) return bits.skip(sampleBits);
  if (type == 1) return bits.skip(uint64_t{sampleBits} * blockSize);
  if (type >= 8 && type <= 12) {
    const unsigned order = type - 8;
    return bits.skip(uint64_t{sampleBits} * order) && residual(bits, blockSize, order);
  }
  if (type >= 32) {
    const unsigned order = type - 31;
    uint32_t precision;
    uint32_t shift;
    if (!bits.skip(uint64_t{sampleBits} * order) || !bits.bits(4, precision) || precision == 15 ||
        !bits.bits(5, shift) || !bits.skip(uint64_t{precision + 1} * order))
      return false;
    return residual(bits, blockSize, order);
  }
  return false;
}

// The frame's length from its subframes, proved by the CRC-16 at its end.
bool frameEnd(BitReader& bits, uint64_t pos, const FrameHeader& header, uint64_t& end) {
  bits.seek(pos + header.length);
  // Assignments 0 to 7 mean 1 to 8 independent channels; 8, 9 and 10 are left/side, side/right and
  // mid/side stereo.
  const unsigned channels = header.channelAssignment < 8 ? header.channelAssignment + 1 : 2;
  for (unsigned c = 0; c < channels; ++c) {
    // The side channel of a stereo decorrelation needs one bit more.
    const bool side = (header.channelAssignment == 8 && c == 1) || (header.channelAssignment == 9 && c == 0) ||
                      (header.channelAssignment == 10 && c == 1);
    if (!subframe(bits, header.blockSize, header.bitsPerSample + (side ? 1 : 0))) return false;
  }
  bits.alignToByte();
  // The frame is padded to a byte and then ends with its 2-byte CRC-16, so end lies one past that
  // CRC.
  end = bits.bit() / 8 + 2;
  return bits.crc16Zero(pos, end);
}
}  // namespace

bool FileModuleFlac::check(const uint8_t* data, size_t length) {
  // The first metadata block is always STREAMINFO (type 0) of 34 bytes.
  return length >= 8 && std::memcmp(data, "fLaC", 4) == 0 && (data[4] & 0x7F) == 0 && data[5] == 0 &&
         data[6] == 0 && data[7] == kStreamInfoSize;
}

bool FileModuleFlac::analyze(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  uint8_t info[kBlockHeader + kStreamInfoSize];
  if (!source.read(0, info, kMarker) || std::memcmp(info, "fLaC", 4) != 0) return false;
  if (!source.read(kMarker, info, sizeof info) || (info[0] & 0x7F) != 0 || info[1] != 0 || info[2] != 0 ||
      info[3] != kStreamInfoSize)
    return false;
  const ConstArray view(info, sizeof info);
  StreamInfo stream;
  const uint64_t packed = be64(view, kBlockHeader + 10);  // rate 20, channels 3, bits 5, samples 36
  stream.sampleRate = static_cast<uint32_t>(packed >> 44);
  stream.bitsPerSample = static_cast<unsigned>((packed >> 36) & 0x1F) + 1;
  stream.totalSamples = packed & 0xFFFFFFFFFull;
  const uint32_t minBlock = be16(view, kBlockHeader);
  const uint32_t maxBlock = be16(view, kBlockHeader + 2);
  if (stream.sampleRate == 0 || minBlock < 16 || maxBlock < minBlock) return false;

  uint64_t pos = kMarker;
  bool last = false;
  // The walk starts at the STREAMINFO block itself and steps over each block by its 24-bit length.
  // Type 127 is invalid, and a block that runs past the reader's end rejects the file.
  for (unsigned blocks = 0; !last; ++blocks) {
    uint8_t head[kBlockHeader];
    if (blocks == kMaxBlocks || !source.read(pos, head, sizeof head) || (head[0] & 0x7F) == 127) return false;
    last = head[0] & 0x80;
    pos += kBlockHeader + (uint64_t{head[1]} << 16 | head[2] << 8 | head[3]);
    if (pos > reader.size()) return false;
  }

  // Frames follow each other without gaps; a stream whose length was not
  // known ends at the first bytes that are no next frame.
  uint64_t samples = 0;
  uint64_t frames = 0;
  BitReader bits(reader);
  while (stream.totalSamples == 0 || samples < stream.totalSamples) {
    FrameHeader header;
    uint64_t end = 0;
    // With fixed block sizes the number counts frames, and with variable ones it counts samples,
    // so a frame out of sequence does not continue this stream.
    const bool frame = readFrameHeader(source, pos, stream, header) && header.blockSize <= maxBlock &&
                       header.number == (header.variable ? samples : frames) &&
                       frameEnd(bits, pos, header, end);
    if (!frame) {
      // With a known total, any frame that fails before it rejects the file; otherwise the stream
      // ends at the first non-frame, once at least one frame was found.
      if (stream.totalSamples == 0 && frames > 0) break;
      return false;
    }
    samples += header.blockSize;
    ++frames;
    pos = end;
  }
  file.reset();
  file.size = pos;
  file.setType("flac");
  return true;
}

}  // namespace cbr
