#pragma once
// The type of a carved text, told from its content.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cbr {

// Whether a whole text is one JSON value by its brackets: it opens with { or
// [ after blanks, every bracket closes the one it should (strings and their
// escapes skipped), and only blanks follow the last one.
class JsonShape {
 public:
  void feed(const uint8_t* data, size_t length);
  bool whole() const { return started_ && !broken_ && closed_ && !inString_; }

 private:
  static constexpr size_t kMaxDepth = 512;
  std::vector<char> open_;
  bool started_ = false;
  bool broken_ = false;
  bool closed_ = false;
  bool inString_ = false;
  bool escaped_ = false;
};

// The type name of a text whose first few KiB are head: "eml", "sh", "py",
// "pl", "json" (only when isJson, the whole text having been measured), "h",
// "cpp", "c", "csv", "log", or "txt". The first rule that fits wins, the
// strictest first.
std::string textKind(std::string_view head, bool isJson);

}  // namespace cbr
