/*
 * Reads and edits the length-prefixed entries of an Attributes byte string. Every lookup goes
 * through find, which walks the entries from the start. set removes the first entry with the name
 * and appends the new one, so a changed entry moves to the end.
 */
#include "storage/Attributes.h"

#include "main/DebugLog.h"

namespace {
// The largest length a one-byte prefix can hold.
constexpr size_t kMaxField = 255;
}

size_t Attributes::find(const std::string& name) const {
  size_t at = 0;
  // Both length bytes must be present, and an entry whose lengths run past the end stops the walk.
  // Example: name "k" with value "vv" is stored as 1, 2, 'k', 'v', 'v', so next = 0 + 2 + 1 + 2 =
  // 5.
  while (at + 2 <= bytes_.size()) {
    size_t nameLength = static_cast<uint8_t>(bytes_[at]);
    size_t valueLength = static_cast<uint8_t>(bytes_[at + 1]);
    size_t next = at + 2 + nameLength + valueLength;
    if (next > bytes_.size()) break;
    if (nameLength == name.size() && bytes_.compare(at + 2, nameLength, name) == 0) return at;
    at = next;
  }
  return std::string::npos;
}

std::string Attributes::get(const std::string& name, const std::string& fallback) const {
  size_t at = find(name);
  if (at == std::string::npos) return fallback;
  size_t nameLength = static_cast<uint8_t>(bytes_[at]);
  size_t valueLength = static_cast<uint8_t>(bytes_[at + 1]);
  return bytes_.substr(at + 2 + nameLength, valueLength);
}

bool Attributes::getBool(const std::string& name, bool fallback) const {
  if (!contains(name)) return fallback;
  std::string value = get(name);
  // setBool stores one byte, 0 or 1. Any value whose first byte is nonzero reads as true, and an
  // empty value reads as false.
  return !value.empty() && value[0] != 0;
}

bool Attributes::contains(const std::string& name) const { return find(name) != std::string::npos; }

void Attributes::set(const std::string& name, const std::string& value) {
  std::string storedName = name;
  std::string storedValue = value;
  if (storedName.size() > kMaxField) {
    DebugLog() << "Attributes(51): " << storedName.size() << "\n";
    // Cutting happens before remove, so the entry removed is the one under the cut name.
    storedName.resize(kMaxField);
  }
  if (storedValue.size() > kMaxField) {
    DebugLog() << "Attributes(55): " << storedValue.size() << "\n";
    storedValue.resize(kMaxField);
  }
  remove(storedName);
  bytes_ += static_cast<char>(storedName.size());
  bytes_ += static_cast<char>(storedValue.size());
  bytes_ += storedName;
  bytes_ += storedValue;
}

void Attributes::setBool(const std::string& name, bool value) { set(name, std::string(1, value ? 1 : 0)); }

void Attributes::remove(const std::string& name) {
  size_t at = find(name);
  if (at == std::string::npos) return;
  size_t length = 2 + static_cast<uint8_t>(bytes_[at]) + static_cast<uint8_t>(bytes_[at + 1]);
  bytes_.erase(at, length);
}
