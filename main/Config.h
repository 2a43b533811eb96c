#pragma once
// Text-to-text store with typed access; also serves as a general property map
// (device properties, one record of a data file).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Config {
 public:
  bool contains(const std::string& key) const;
  bool get(const std::string& key, std::string& value) const;
  std::string getString(const std::string& key, const std::string& fallback = std::string()) const;
  // Signed decimal after leading white space; trailing text ignored; fallback when absent or no number.
  int32_t getInt(const std::string& key, int32_t fallback) const;
  int64_t getInt64(const std::string& key, int64_t fallback) const;

  // When onlyIfAbsent and the key exists: nothing changes and the result is false.
  bool set(const std::string& key, const std::string& value, bool onlyIfAbsent = false);
  bool set(const std::string& key, const char* value, bool onlyIfAbsent = false) {
    return set(key, std::string(value), onlyIfAbsent);
  }
  bool set(const std::string& key, int64_t value, bool onlyIfAbsent = false);
  bool set(const std::string& key, uint64_t value, bool onlyIfAbsent = false);
  bool set(const std::string& key, int32_t value, bool onlyIfAbsent = false) {
    return set(key, static_cast<int64_t>(value), onlyIfAbsent);
  }
  bool set(const std::string& key, uint32_t value, bool onlyIfAbsent = false) {
    return set(key, static_cast<uint64_t>(value), onlyIfAbsent);
  }

  void erase(const std::string& key) { values_.erase(key); }
  void clear() { values_.clear(); }
  bool empty() const { return values_.empty(); }
  const std::map<std::string, std::string>& values() const { return values_; }

 private:
  std::map<std::string, std::string> values_;
};

// Splits a configuration list value at the separator and trims blanks and tabs
// from each piece; empty pieces are kept (an empty value gives one empty piece).
std::vector<std::string> configList(const std::string& value, char separator = ',');
