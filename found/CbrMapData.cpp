// The data of a found file: the run of sectors that starts where it was found.
#include <algorithm>
#include <climits>
#include <cstring>

#include "found/CbrMapImpl.h"
#include "main/DebugLog.h"
#include "storage/Sector.h"
#include "tree/Recoverer.h"
#include "tree/Unreadable.h"

namespace tree::cbr {

namespace {
constexpr uint64_t kPieceBytes = 65536;
}  // namespace

uint64_t MapImpl::bytesOnSource(uint64_t lba, uint64_t size) const {
  const uint64_t total = drive_.reader() ? drive_.reader()->size() : 0;
  if (lba >= total / kSectorSize + 1) return 0;  // also keeps lba * kSectorSize from wrapping
  const uint64_t start = lba * kSectorSize;
  return start >= total ? 0 : std::min(size, total - start);
}

bool MapImpl::readFromSource(uint64_t lba, uint64_t length, uint8_t* buffer) {
  drive_.check();
  const uint64_t wanted = sectorsFor(length) * kSectorSize;
  // An image need not end on a sector boundary: its last sector is read as far as it goes.
  const uint64_t available = bytesOnSource(lba, wanted);
  if (available < length) return false;
  if (!drive_.reader()->read(lba * kSectorSize, buffer, available)) return false;
  std::memset(buffer + available, 0, wanted - available);
  return true;
}

RecoveryResult MapImpl::recoverElem(Recoverer& recoverer, const std::vector<std::string>& path, const Elem& elem) {
  recoverer.beginFile(RecoveryItem{elem.Name, elem.Size, elem.Time}, path);
  // Only what lies on the Source is copied: a size that reaches past its end
  // (a scan of a larger Source, a damaged saved scan) would otherwise have the
  // Destination filled up to whatever the size claims.
  uint64_t remaining = bytesOnSource(elem.Address, elem.Size);
  bool complete = remaining == elem.Size;
  if (!complete) DebugLog() << "CbrMapImpl(160): " << elem.Address << " " << elem.Size << "\n";
  std::vector<uint8_t> buffer(kPieceBytes);
  uint64_t lba = elem.Address;
  while (remaining > 0) {
    const uint64_t piece = std::min(kPieceBytes, remaining);
    const uint64_t sectors = sectorsFor(piece);
    if (!readFromSource(lba, piece, buffer.data())) {
      DebugLog() << "CbrMapImpl(148): " << lba << " " << sectors << "\n";
      fillUnreadable(buffer.data(), piece);
      complete = false;
    }
    recoverer.writeData(buffer.data(), static_cast<uint32_t>(piece));
    remaining -= piece;
    lba += sectors;
  }
  recoverer.endFile();
  return complete;
}

int MapImpl::readElemData(const Elem& elem, void* buffer, uint32_t length, uint64_t offset) {
  if (length == 0 || offset >= elem.Size) return 0;
  uint64_t wanted = std::min<uint64_t>({length, elem.Size - offset, INT_MAX});
  const uint64_t onSource = bytesOnSource(elem.Address, elem.Size);
  if (offset >= onSource) {
    DebugLog() << "CbrMapImpl(172)" << "\n";
    return -5;
  }
  wanted = std::min(wanted, onSource - offset);

  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint8_t sector[kSectorSize];
  uint64_t lba = elem.Address + offset / kSectorSize;
  const uint64_t within = offset % kSectorSize;
  uint64_t done = 0;
  if (within != 0) {
    const uint64_t n = std::min<uint64_t>(wanted, kSectorSize - within);
    if (!readFromSource(lba, within + n, sector)) {
      DebugLog() << "CbrMapImpl(172)" << "\n";
      return -5;
    }
    std::memcpy(out, sector + within, n);
    done = n;
    ++lba;
  }
  const uint64_t whole = (wanted - done) / kSectorSize;
  if (whole != 0) {
    if (!readFromSource(lba, whole * kSectorSize, out + done)) {
      DebugLog() << "CbrMapImpl(191)" << "\n";
      return -5;
    }
    done += whole * kSectorSize;
    lba += whole;
  }
  if (done < wanted) {
    if (!readFromSource(lba, wanted - done, sector)) {
      DebugLog() << "CbrMapImpl(204)" << "\n";
      return -5;
    }
    std::memcpy(out + done, sector, wanted - done);
  }
  return static_cast<int>(wanted);
}

}  // namespace tree::cbr
