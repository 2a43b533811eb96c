#pragma once
// What the small input dialogs accept: byte counts, the offset-and-size pair,
// the name of a new directory. Pure, so every refusal is tested without a
// window; the dialogs show the message and keep what was there.
#include <cstdint>
#include <string>

namespace gtk {

enum class ByteCount { kValid, kEmpty, kNegative, kNotANumber };
// A whole number of bytes written in decimal digits, blanks around it allowed.
ByteCount parseByteCount(const std::string& text, uint64_t& value);

struct RangeCheck {
  enum Result { kAccepted, kCorrected, kRefused };
  Result result = kRefused;
  uint64_t offset = 0;
  uint64_t size = 0;
  // For kRefused and kCorrected: a sentence for the person, translated.
  std::string message;
  // The field the message is about: 0 offset, 1 size.
  int field = 0;
};

// The offset-and-size dialog's OK. A range that runs past the end is cut to
// fit (kCorrected: shown, then asked again); an offset at or past the end, an
// empty or negative size, a text that is no number, and (alignment > 1) an
// offset or size that is not a whole number of device sectors are refused.
RangeCheck checkRange(const std::string& offsetText, const std::string& sizeText, uint64_t limit,
                      uint64_t alignment = 1);

// Empty when name may be created as a directory inside another; else why not.
std::string directoryNameError(const std::string& name);

}  // namespace gtk
