#include "storage/VirtualReaders.h"

#include <algorithm>
#include <stdexcept>

#include "main/DebugLog.h"
#include "storage/ReaderRange.h"

namespace dt {

bool ReaderJBOD::setComponents(ReaderList components) {
  uint64_t total = 0;
  for (const ReaderPtr& component : components) {
    if (!component || !fitsWithin(total, component->size(), UINT64_MAX)) return false;
    total += component->size();
  }
  components_ = std::move(components);
  setSize(total);
  return true;
}

bool ReaderJBOD::read(uint64_t offset, void* buffer, uint64_t length) {
  if (!fitsWithin(offset, length, size())) {
    DebugLog() << "ReaderJBOD(23)\n";
    return false;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  for (const ReaderPtr& component : components_) {
    if (offset >= component->size()) {
      offset -= component->size();
      continue;
    }
    uint64_t count = std::min(component->size() - offset, length);
    if (!component->read(offset, out, count)) {
      DebugLog() << "ReaderJBOD(35)\n";
      return false;
    }
    length -= count;
    if (length == 0) return true;
    out += count;
    offset = 0;
  }
  // A zero-length read at the very end has nothing to copy.
  if (length == 0) return true;
  // The components hold less than the size says: a fault of the set, and still no exception.
  DebugLog() << "ReaderJBOD(45)\n";
  return false;
}

}  // namespace dt
