#pragma once
// Column and number forms shared by the structure views.
#include <cstdint>
#include <string>

namespace views {

inline std::string padLeft(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}
inline std::string padRight(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}
// Lower-case hex digits without prefix, zero-filled to at least `digits`.
inline std::string hex(uint64_t value, int digits = 1) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text.size() >= static_cast<size_t>(digits) ? text : std::string(digits - text.size(), '0') + text;
}
inline std::string zeroFilled(uint64_t value, size_t digits) {
  std::string text = std::to_string(value);
  return text.size() >= digits ? text : std::string(digits - text.size(), '0') + text;
}

}  // namespace views
