#pragma once
// One file found by its content: where it starts on the Source, how long it is
// and what its format told about it. The attribute bytes are also the form in
// which a saved scan keeps it.
#include <cstdint>
#include <string>

#include "storage/Attributes.h"

struct FoundFile {
  static constexpr uint64_t kUnset = ~0ull;

  Attributes attributes;
  uint64_t offset = kUnset;  // byte offset of the first byte on the Source
  uint64_t size = kUnset;    // length in bytes

  // What a module does before it fills the record.
  void reset();

  // "t": the type name; "name": original name or title; "time": seconds since 1970.
  void setType(const std::string& type) { attributes.set("t", type); }
  void setName(const std::string& name) { attributes.set("name", name); }
  void setTime(uint32_t seconds);
  std::string type() const { return attributes.get("t"); }
  std::string name() const { return attributes.get("name"); }
  // False when no (well-formed) time is stored.
  bool time(uint32_t& seconds) const;
};
