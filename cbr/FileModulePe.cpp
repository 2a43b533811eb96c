#include "cbr/FileModulePe.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr uint32_t kNewHeaderAt = 0x3C;
constexpr uint8_t kPeSignature[4] = {'P', 'E', 0, 0};
// Linkers put the PE header right after the stub; a pointer far beyond is noise.
constexpr uint32_t kFarthestNewHeader = 0x10000;
constexpr uint32_t kCoffHeaderSize = 20;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint16_t kMostSections = 96;

constexpr uint16_t kMagic32 = 0x10B;
constexpr uint16_t kMagic64 = 0x20B;
constexpr uint16_t kCharacteristicDll = 0x2000;
constexpr uint16_t kSubsystemNative = 1;
constexpr uint32_t kCertificateDirectory = 4;

// The COFF symbol table some linkers leave in images: 18-byte records, then a
// string table that starts with its own length.
constexpr uint64_t kSymbolSize = 18;
constexpr uint32_t kLargestStringTable = 64u << 20;

bool extentEnd(uint64_t offset, uint64_t length, uint64_t window, uint64_t& end) {
  if (offset > window || length > window - offset) return false;
  end = std::max(end, offset + length);
  return true;
}

uint32_t newHeaderAt(const uint8_t* data) {
  return data[kNewHeaderAt] | data[kNewHeaderAt + 1] << 8 | data[kNewHeaderAt + 2] << 16 |
         static_cast<uint32_t>(data[kNewHeaderAt + 3]) << 24;
}

bool measure(ByteSource& source, FoundFile& file) {
  uint8_t stub[64];
  if (!source.read(0, stub, sizeof stub) || stub[0] != 'M' || stub[1] != 'Z') return false;
  const uint32_t peAt = newHeaderAt(stub);
  if (peAt < 4 || peAt > kFarthestNewHeader) return false;
  uint8_t signature[4];
  if (!source.read(peAt, signature, sizeof signature) || std::memcmp(signature, kPeSignature, 4) != 0) return false;

  uint8_t coffBytes[kCoffHeaderSize];
  if (!source.read(peAt + 4, coffBytes, sizeof coffBytes)) return false;
  const ConstArray coff(coffBytes, sizeof coffBytes);
  const uint16_t sectionCount = le16(coff, 2);
  const uint32_t symbolsAt = le32(coff, 8);
  const uint32_t symbolCount = le32(coff, 12);
  const uint16_t optionalSize = le16(coff, 16);
  const uint16_t characteristics = le16(coff, 18);
  if (sectionCount == 0 || sectionCount > kMostSections) return false;

  const uint64_t optionalAt = uint64_t{peAt} + 4 + kCoffHeaderSize;
  std::vector<uint8_t> optionalBytes(optionalSize);
  if (!source.read(optionalAt, optionalBytes.data(), optionalBytes.size())) return false;
  const ConstArray optional(optionalBytes.data(), optionalSize);
  const uint16_t magic = le16(optional, 0);
  if (magic != kMagic32 && magic != kMagic64) return false;
  const uint32_t directoriesAt = magic == kMagic64 ? 112 : 96;
  const uint32_t fileAlignment = le32(optional, 36);
  const uint32_t headersSize = le32(optional, 60);
  const uint16_t subsystem = le16(optional, 68);
  const uint32_t directoryCount = le32(optional, directoriesAt - 4);
  // A power of two; below the 512 bytes of the usual range only in images
  // aligned in memory as on disk, which some firmware and tiny images are.
  if (fileAlignment < 16 || fileAlignment > 65536 || (fileAlignment & (fileAlignment - 1)) != 0) return false;
  if (directoryCount > (optionalSize - std::min<uint32_t>(optionalSize, directoriesAt)) / 8) return false;

  const uint64_t window = source.size();
  const uint64_t sectionsAt = optionalAt + optionalSize;
  uint64_t end = 0;
  if (!extentEnd(0, headersSize, window, end)) return false;
  if (!extentEnd(sectionsAt, uint64_t{sectionCount} * kSectionHeaderSize, window, end)) return false;
  for (uint16_t i = 0; i < sectionCount; ++i) {
    uint8_t bytes[kSectionHeaderSize];
    if (!source.read(sectionsAt + uint64_t{i} * kSectionHeaderSize, bytes, sizeof bytes)) return false;
    const ConstArray section(bytes, sizeof bytes);
    const uint32_t rawSize = le32(section, 16);
    const uint32_t rawAt = le32(section, 20);
    if (rawSize != 0 && !extentEnd(rawAt, rawSize, window, end)) return false;
  }
  const uint64_t imageEnd = end;
  // The signature's offset is a place in the file, not in the loaded image;
  // it closes a signed file, and what follows it is no part of the program.
  if (directoryCount > kCertificateDirectory) {
    const uint32_t at = directoriesAt + kCertificateDirectory * 8;
    const uint32_t certificatesAt = le32(optional, at);
    const uint32_t certificatesSize = le32(optional, at + 4);
    if (certificatesAt != 0 && certificatesSize != 0 && !extentEnd(certificatesAt, certificatesSize, window, end))
      return false;
  }
  // The field is left over from object files and unchecked by loaders, so a
  // value that does not lead to a whole table after the sections is ignored.
  if (symbolsAt >= imageEnd && symbolCount != 0) {
    const uint64_t stringsAt = symbolsAt + uint64_t{symbolCount} * kSymbolSize;
    uint8_t lengthBytes[4];
    if (source.read(stringsAt, lengthBytes, sizeof lengthBytes)) {
      const uint32_t stringsSize = le32(ConstArray(lengthBytes, 4), 0);
      if (stringsSize >= 4 && stringsSize <= kLargestStringTable) extentEnd(stringsAt, stringsSize, window, end);
    }
  }

  file.reset();
  file.size = end;
  if (characteristics & kCharacteristicDll)
    file.setType("dll");
  else if (subsystem == kSubsystemNative)
    file.setType("sys");
  else
    file.setType("exe");
  return true;
}
}  // namespace

// "MZ" starts too many things on its own: the PE header must be in view too.
bool FileModulePe::check(const uint8_t* data, size_t length) {
  if (length < 64 || data[0] != 'M' || data[1] != 'Z') return false;
  const uint32_t peAt = newHeaderAt(data);
  return peAt >= 4 && peAt <= length && length - peAt >= sizeof kPeSignature &&
         std::memcmp(data + peAt, kPeSignature, sizeof kPeSignature) == 0;
}

bool FileModulePe::analyze(dt::Reader& reader, FoundFile& file) {
  ByteSource source(reader);
  return rejectOnBoundsFault([&] { return measure(source, file); });
}

}  // namespace cbr
