#include "cbr/FileModuleTar.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint64_t kBlock = 512;
// tar writes whole records of twenty blocks, the last one filled up with zeros.
constexpr uint64_t kRecord = 20 * kBlock;

constexpr size_t kSizeAt = 124;
constexpr size_t kSizeLength = 12;
constexpr size_t kChecksumAt = 148;
constexpr size_t kChecksumLength = 8;
constexpr size_t kTypeAt = 156;
constexpr size_t kMagicAt = 257;
constexpr char kPosixMagic[8] = {'u', 's', 't', 'a', 'r', 0, '0', '0'};
constexpr char kGnuMagic[8] = {'u', 's', 't', 'a', 'r', ' ', ' ', 0};

bool hasMagic(const uint8_t* header) {
  return std::memcmp(header + kMagicAt, kPosixMagic, 6) == 0 ||
         std::memcmp(header + kMagicAt, kGnuMagic, sizeof kGnuMagic) == 0;
}

// An octal field: leading blanks, digits, then a blank or NUL or the field's end.
bool octal(const uint8_t* field, size_t length, uint64_t& value) {
  size_t i = 0;
  while (i < length && field[i] == ' ') ++i;
  const size_t first = i;
  value = 0;
  for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) value = value * 8 + (field[i] - '0');
  if (i == first) return false;
  for (; i < length; ++i) {
    if (field[i] != ' ' && field[i] != 0) return false;
  }
  return true;
}

// Sizes of 8 GiB and more are stored in base 256, flagged by the top bit; a
// negative size (all ones in the first byte) is no size.
bool sizeOf(const uint8_t* header, uint64_t& size) {
  const uint8_t* field = header + kSizeAt;
  if ((field[0] & 0x80) == 0) return octal(field, kSizeLength, size);
  if (field[0] != 0x80) return false;
  // The value's top three bytes must be clear for it to fit 64 bits.
  for (size_t i = 1; i < kSizeLength - 8; ++i) {
    if (field[i] != 0) return false;
  }
  size = be64(ConstArray(field, kSizeLength), kSizeLength - 8);
  return true;
}

// The stored checksum is the sum of the header's bytes with the checksum field
// read as blanks; some old writers summed signed bytes.
bool checksumHolds(const uint8_t* header) {
  uint64_t stored = 0;
  if (!octal(header + kChecksumAt, kChecksumLength, stored)) return false;
  uint64_t unsignedSum = 0;
  int64_t signedSum = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    const bool inField = i >= kChecksumAt && i < kChecksumAt + kChecksumLength;
    const uint8_t byte = inField ? uint8_t{' '} : header[i];
    unsignedSum += byte;
    signedSum += static_cast<int8_t>(byte);
  }
  return stored == unsignedSum || static_cast<int64_t>(stored) == signedSum;
}

bool isZero(const uint8_t* block) {
  return block[0] == 0 && std::memcmp(block, block + 1, kBlock - 1) == 0;
}

// Links, devices, folders and FIFOs have no data whatever their size field says.
bool hasData(uint8_t type) { return type < '1' || type > '6'; }

// A POSIX extended header for the next member: records "LENGTH key=value\n".
constexpr uint8_t kPaxNext = 'x';
// Real extended headers hold a few names and times.
constexpr uint64_t kLongestPax = 65536;

// The "size" record of an extended header: the size of a member of 8 GiB or
// more, whose own header holds 0.
bool paxSize(const uint8_t* records, size_t length, uint64_t& size) {
  bool found = false;
  for (size_t at = 0; at < length;) {
    size_t i = at;
    uint64_t recordLength = 0;
    while (i < length && records[i] >= '0' && records[i] <= '9' && recordLength < length)
      recordLength = recordLength * 10 + (records[i++] - '0');
    if (i >= length || records[i] != ' ' || recordLength <= i - at || recordLength > length - at) break;
    const size_t end = at + static_cast<size_t>(recordLength);
    if (records[end - 1] != '\n') break;
    static constexpr char kKey[] = "size=";
    const size_t keyLength = sizeof kKey - 1;
    if (end > i + 2 + keyLength && std::memcmp(records + i + 1, kKey, keyLength) == 0) {
      uint64_t value = 0;
      size_t digit = i + 1 + keyLength;
      for (; digit < end - 1 && records[digit] >= '0' && records[digit] <= '9' && value < (1ull << 56); ++digit)
        value = value * 10 + (records[digit] - '0');
      if (digit != end - 1) return false;
      size = value;
      found = true;
    }
    at = end;
  }
  return found;
}

uint64_t roundUp(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit * unit; }

// The zero blocks after the end marker up to the record's end, when every one of them is zero.
uint64_t recordEnd(ByteSource& source, uint64_t end) {
  const uint64_t record = roundUp(end, kRecord);
  uint8_t block[kBlock];
  for (uint64_t at = end; at < record; at += kBlock) {
    if (!source.read(at, block, sizeof block) || !isZero(block)) return end;
  }
  return record;
}
}  // namespace

bool FileModuleTar::check(const uint8_t* data, size_t length) {
  return length >= kBlock && hasMagic(data) && checksumHolds(data);
}

bool FileModuleTar::analyze(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  uint8_t header[kBlock];
  if (!source.read(0, header, sizeof header) || !hasMagic(header) || !checksumHolds(header)) return false;
  // End of the last member read whole: where a tar cut short or overwritten ends.
  uint64_t lastWhole = 0;
  uint64_t end = 0;
  bool sizeFromPax = false;
  uint64_t nextSize = 0;
  for (uint64_t pos = 0;;) {
    if (!source.read(pos, header, sizeof header)) {
      end = lastWhole;
      break;
    }
    if (isZero(header)) {
      // The end marker is two zero blocks; a writer that left the second out still ended here.
      end = pos + kBlock;
      if (source.read(end, header, sizeof header) && isZero(header)) end = recordEnd(source, end + kBlock);
      break;
    }
    uint64_t size = 0;
    if (!checksumHolds(header) || !sizeOf(header, size)) {
      end = lastWhole;
      break;
    }
    if (sizeFromPax) size = nextSize;
    sizeFromPax = false;
    const uint64_t data = hasData(header[kTypeAt]) ? size : 0;
    if (header[kTypeAt] == kPaxNext && data <= kLongestPax && data <= reader.size() - pos - kBlock) {
      std::vector<uint8_t> records(static_cast<size_t>(data));
      if (source.read(pos + kBlock, records.data(), records.size()))
        sizeFromPax = paxSize(records.data(), records.size(), nextSize);
    }
    if (data > reader.size() - pos - kBlock) {
      end = lastWhole;
      break;
    }
    pos += kBlock + roundUp(data, kBlock);
    if (pos > reader.size()) {
      end = lastWhole;
      break;
    }
    lastWhole = pos;
  }
  if (end == 0) return false;
  file.reset();
  file.size = end;
  file.setType("tar");
  return true;
}

}  // namespace cbr
