#include "cbr/FileModuleSqlite.h"

#include <cstring>

#include "cbr/ByteSource.h"
#include "cbr/ModuleHelpers.h"

namespace cbr {

namespace {
constexpr char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
constexpr size_t kHeaderSize = 100;
constexpr uint32_t kPageSizeAt = 16;
constexpr uint32_t kWriteVersionAt = 18;
constexpr uint32_t kReadVersionAt = 19;
constexpr uint32_t kPayloadFractionsAt = 21;
constexpr uint32_t kChangeCounterAt = 24;
constexpr uint32_t kPageCountAt = 28;
constexpr uint32_t kReservedAt = 72;
constexpr uint32_t kReservedLength = 20;
constexpr uint32_t kValidForAt = 92;
}  // namespace

bool FileModuleSqlite::check(const uint8_t* data, size_t length) {
  return length >= sizeof kMagic && std::memcmp(data, kMagic, sizeof kMagic) == 0;
}

// The header's page count is only kept up to date by writers that also store
// the change counter it was valid for (every writer since 2010). An older
// header gives no size at all: the free pages and the tables' pages lie
// anywhere in the file, so only a walk of every b-tree would find its end,
// and a database cut short by a guess is worse than none.
bool FileModuleSqlite::analyze(dt::Reader& reader, FoundFile& file) {
  uint8_t bytes[kHeaderSize];
  if (reader.size() < kHeaderSize || !reader.read(0, bytes, sizeof bytes)) return false;
  const ConstArray header(bytes, sizeof bytes);
  uint32_t pageSize = be16(header, kPageSizeAt);
  if (pageSize == 1) pageSize = 65536;
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return false;
  // Rollback journal (1) or write-ahead log (2).
  for (uint32_t at : {kWriteVersionAt, kReadVersionAt}) {
    if (bytes[at] != 1 && bytes[at] != 2) return false;
  }
  // The payload fractions are fixed by the format.
  if (bytes[kPayloadFractionsAt] != 64 || bytes[kPayloadFractionsAt + 1] != 32 || bytes[kPayloadFractionsAt + 2] != 32)
    return false;
  for (uint32_t i = 0; i < kReservedLength; ++i) {
    if (bytes[kReservedAt + i] != 0) return false;
  }
  const uint32_t pages = be32(header, kPageCountAt);
  if (pages == 0 || be32(header, kValidForAt) != be32(header, kChangeCounterAt)) return false;
  const uint64_t size = uint64_t{pageSize} * pages;
  if (size > reader.size()) return false;
  file.reset();
  file.size = size;
  file.setType("sqlite");
  return true;
}

}  // namespace cbr
