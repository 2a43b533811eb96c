/*
 * Builds the text of FAT directory names. It computes the short-name checksum that long-name
 * entries carry, joins UTF-16 long-name units into UTF-8, and shapes an 8.3 short name with its
 * case bits before converting it through the OEM character set.
 */
#include "ondisk/fat/DirEntryName.h"

#include "main/SourceCharset.h"
#include "ondisk/fat/DirSector.h"
#include "main/Text.h"

namespace {

// These are flags in byte 12 of the entry, lower-casing the base and the extension.
constexpr uint8_t kLowerCaseBase = 0x08;  // byte 12 of a short entry
constexpr uint8_t kLowerCaseExt = 0x10;

}  // namespace

uint8_t fatShortNameChecksum(ConstArray entry) {
  uint8_t sum = 0;
  // Each step rotates the sum right by one bit and adds the next of the 11 name bytes.
  for (uint32_t i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry.u8(i));
  return sum;
}

std::string fatUtf16ToUtf8(const std::vector<uint16_t>& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // For example, 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      appendUtf8(out, 0xFFFD);
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

std::string fatShortName(ConstArray entry, bool lowerCase) {
  // Without lowerCase the bits are zero, so no letter is changed.
  const uint8_t caseBits = lowerCase ? entry.u8(ondisk::kDirReserved) : 0;
  auto shaped = [](uint8_t byte, bool lower) {
    return static_cast<char>(lower && byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
  };
  std::string bytes;
  const uint8_t firstByte = entry.u8(0);
  if (firstByte == ondisk::kDirEntryDeleted) bytes += '#';
  else if (firstByte == ondisk::kDirEntryEscapedE5) bytes += static_cast<char>(0xE5);
  else bytes += shaped(firstByte, caseBits & kLowerCaseBase);
  std::string rest;
  for (uint32_t i = 1; i < ondisk::kDirNameLength; ++i) rest += shaped(entry.u8(i), caseBits & kLowerCaseBase);
  // When the rest is all spaces, npos + 1 wraps to 0 and nothing is appended.
  bytes += rest.substr(0, rest.find_last_not_of(' ') + 1);
  std::string ext;
  for (uint32_t i = 0; i < ondisk::kDirExtLength; ++i) ext += shaped(entry.u8(ondisk::kDirExt + i), caseBits & kLowerCaseExt);
  ext.erase(ext.find_last_not_of(' ') + 1);
  if (!ext.empty()) bytes += "." + ext;
  return oemToUtf8(bytes);
}
