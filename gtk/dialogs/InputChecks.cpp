/*
 * Turns the text of the small input dialogs into values, or into a sentence for the person,
 * without touching any widget. parseByteCount classifies one text. checkRange uses it for both
 * fields, then tests the pair against the limit and the sector size, cutting an overlong size
 * instead of refusing it. directoryNameError tests the name of a new directory.
 */
#include "gtk/dialogs/InputChecks.h"

#include "main/Intl.h"
#include "main/Text.h"

namespace gtk {

ByteCount parseByteCount(const std::string& text, uint64_t& value) {
  // Only spaces and tabs around the number are dropped, so "12 34" still fails at the inner blank.
  const std::string digits = trim(text, " \t");
  if (digits.empty()) return ByteCount::kEmpty;
  size_t at = 0;
  if (digits[0] == '-') {
    // "-0" is still no count the person meant; anything after the sign that
    // is a number makes the value negative.
    if (digits.size() > 1 && digits.find_first_not_of("0123456789", 1) == std::string::npos)
      return ByteCount::kNegative;
    return ByteCount::kNotANumber;
  }
  if (digits[0] == '+') at = 1;
  // A lone "+" has no digits after it and counts as no number.
  if (at == digits.size()) return ByteCount::kNotANumber;
  uint64_t result = 0;
  for (; at < digits.size(); ++at) {
    const char c = digits[at];
    if (c < '0' || c > '9') return ByteCount::kNotANumber;
    const uint64_t digit = uint64_t(c - '0');
    // Stops before result * 10 + digit can pass UINT64_MAX. "18446744073709551615" is accepted,
    // but "18446744073709551616" fails here, with 1844674407370955161 > (UINT64_MAX - 6) / 10, and
    // is reported as no number rather than wrapping.
    if (result > (UINT64_MAX - digit) / 10) return ByteCount::kNotANumber;
    result = result * 10 + digit;
  }
  // value is written only on kValid; on any other result the caller's variable keeps what it held.
  value = result;
  return ByteCount::kValid;
}

namespace {

RangeCheck refuse(int field, const std::string& message) {
  RangeCheck check;
  check.result = RangeCheck::kRefused;
  check.field = field;
  check.message = message;
  return check;
}

std::string countProblem(ByteCount kind, bool offset) {
  switch (kind) {
    case ByteCount::kEmpty:
      return offset ? _("Type the offset in bytes.") : _("Type the size in bytes.");
    case ByteCount::kNegative:
      return offset ? _("The offset cannot be negative.") : _("The size cannot be negative.");
    default:
      return offset ? _("The offset is not a whole number of bytes.") : _("The size is not a whole number of bytes.");
  }
}

}  // namespace

RangeCheck checkRange(const std::string& offsetText, const std::string& sizeText, uint64_t limit,
                      uint64_t alignment) {
  uint64_t offset = 0;
  uint64_t size = 0;
  const ByteCount offsetKind = parseByteCount(offsetText, offset);
  // The offset is checked before the size, so when both are wrong only the offset's problem is
  // shown.
  if (offsetKind != ByteCount::kValid) return refuse(0, countProblem(offsetKind, true));
  const ByteCount sizeKind = parseByteCount(sizeText, size);
  if (sizeKind != ByteCount::kValid) return refuse(1, countProblem(sizeKind, false));
  if (offset >= limit)
    return refuse(0, formatText(_("The offset lies past the end: there are %1 bytes."), std::to_string(limit)));
  if (size == 0) return refuse(1, _("The size must be greater than 0."));
  // With alignment 512, offset 1000 is refused on the offset field, and offset 1024 with size 100
  // is refused on the size field.
  if (alignment > 1 && (offset % alignment != 0 || size % alignment != 0))
    return refuse(offset % alignment != 0 ? 0 : 1,
                  formatText(_("The offset and the size must be whole sectors of %1 bytes on this device."),
                             std::to_string(alignment)));
  RangeCheck check;
  check.offset = offset;
  check.size = size;
  // Comparing against limit - offset cannot underflow, because offset < limit here, and it avoids
  // forming offset + size. With limit 1000, offset 900 and size 500, the result is kCorrected with
  // size 100.
  if (size > limit - offset) {
    check.result = RangeCheck::kCorrected;
    check.size = limit - offset;
    check.field = 1;
    check.message = formatText(_("The range ran past the end; the size is now %1 bytes."),
                               std::to_string(check.size));
    return check;
  }
  check.result = RangeCheck::kAccepted;
  return check;
}

std::string directoryNameError(const std::string& name) {
  if (name.empty()) return _("Type a name for the new directory.");
  if (name.find('/') != std::string::npos) return _("A directory name cannot contain \"/\".");
  if (name == "." || name == "..") return formatText(_("\"%1\" cannot be the name of a new directory."), name);
  if (name.find('|') != std::string::npos)
    return _("A directory name cannot contain \"|\": the drives list could not show it.");
  return std::string();
}

}  // namespace gtk
