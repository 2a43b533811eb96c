/*
 * Clears a record before a module fills it, and keeps its time as four little-endian bytes of
 * seconds inside the attributes.
 */
#include "cbr/FoundFile.h"

void FoundFile::reset() {
  attributes.assign(std::string());
  offset = kUnset;
  size = kUnset;
}

void FoundFile::setTime(uint32_t seconds) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((seconds >> (8 * i)) & 0xFF);
  attributes.set("time", bytes);
}

bool FoundFile::time(uint32_t& seconds) const {
  if (!attributes.contains("time")) return false;
  std::string bytes = attributes.get("time");
  // A value of any other length reads as no time rather than as part of one.
  if (bytes.size() != 4) return false;
  seconds = 0;
  for (int i = 0; i < 4; ++i) seconds |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
  return true;
}
