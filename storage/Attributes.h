#pragma once
// A compact property list kept as one byte string: entries of name length (u8),
// value length (u8), name bytes, value bytes. Used for a Driver's properties
// and for found files.
#include <string>

class Attributes {
 public:
  // First entry with exactly this name, or fallback.
  std::string get(const std::string& name, const std::string& fallback = std::string()) const;
  bool getBool(const std::string& name, bool fallback) const;
  bool contains(const std::string& name) const;
  // Removes the entry and appends a new one; names and values are cut to 255 bytes.
  void set(const std::string& name, const std::string& value);
  void setBool(const std::string& name, bool value);
  void remove(const std::string& name);

  const std::string& bytes() const { return bytes_; }
  // Takes a stored byte string as it is; a malformed tail is simply never matched.
  void assign(const std::string& bytes) { bytes_ = bytes; }

 private:
  // Offset of the entry with this name, or npos.
  size_t find(const std::string& name) const;
  std::string bytes_;
};
