/*
 * Backs Config with a sorted key-to-text map. Lookups return the stored text or a fallback.
 * Numeric reads parse the text as signed decimal and clamp it into the requested type. Every typed
 * set stores decimal text, so a value written by any overload reads back through getString, getInt
 * or getInt64.
 */
#include "main/Config.h"

#include <cerrno>
#include <cstdlib>

#include "main/Text.h"

bool Config::contains(const std::string& key) const { return values_.count(key) != 0; }

// When the key is absent, value is left untouched, so the caller's prior content survives a false
// result.
bool Config::get(const std::string& key, std::string& value) const {
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  value = it->second;
  return true;
}

std::string Config::getString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

namespace {
template <typename T>
T readNumber(const std::map<std::string, std::string>& values, const std::string& key, T fallback, T low,
             T high) {
  auto it = values.find(key);
  if (it == values.end()) return fallback;
  const char* text = it->second.c_str();
  char* end = nullptr;
  errno = 0;
  long long n = std::strtoll(text, &end, 10);
  // A value with no digits, such as "abc" or an empty value, gives the fallback; "  42abc" gives
  // 42.
  if (end == text) return fallback;
  // Out-of-range text saturates: strtoll caps at the long long limits, then the clamp applies, so
  // getInt reads "5000000000" as 2147483647.
  if (n < static_cast<long long>(low)) n = low;
  if (n > static_cast<long long>(high)) n = high;
  return static_cast<T>(n);
}
}  // namespace

int32_t Config::getInt(const std::string& key, int32_t fallback) const {
  return readNumber<int32_t>(values_, key, fallback, INT32_MIN, INT32_MAX);
}

int64_t Config::getInt64(const std::string& key, int64_t fallback) const {
  return readNumber<int64_t>(values_, key, fallback, INT64_MIN, INT64_MAX);
}

bool Config::set(const std::string& key, const std::string& value, bool onlyIfAbsent) {
  if (onlyIfAbsent && contains(key)) return false;
  values_[key] = value;
  return true;
}

bool Config::set(const std::string& key, int64_t value, bool onlyIfAbsent) {
  return set(key, std::to_string(value), onlyIfAbsent);
}

bool Config::set(const std::string& key, uint64_t value, bool onlyIfAbsent) {
  return set(key, std::to_string(value), onlyIfAbsent);
}

std::vector<std::string> configList(const std::string& value, char separator) {
  std::vector<std::string> pieces = splitList(value, std::string(1, separator));
  for (auto& piece : pieces) piece = trim(piece, " \t");
  return pieces;
}
