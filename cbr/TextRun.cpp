#include "cbr/TextRun.h"

namespace cbr {

namespace {
bool asciiText(uint8_t c) { return c == '\t' || c == '\n' || c == '\r' || c == '\f' || (c >= 0x20 && c < 0x7F); }

// Windows-1252 leaves five of its upper control range unassigned.
bool latin1Text(uint8_t c) { return c >= 0xA0 || (c >= 0x80 && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D); }

// Bytes a UTF-8 lead wants after it; 0 for a byte that leads nothing.
int continuations(uint8_t c) {
  if (c >= 0xC2 && c <= 0xDF) return 1;
  if (c >= 0xE0 && c <= 0xEF) return 2;
  if (c >= 0xF0 && c <= 0xF4) return 3;
  return 0;
}

// The second byte is narrower for some leads: no overlong forms, no
// surrogates, nothing beyond U+10FFFF.
bool fitsSecond(uint8_t lead, uint8_t c) {
  switch (lead) {
    case 0xE0: return c >= 0xA0 && c <= 0xBF;
    case 0xED: return c >= 0x80 && c <= 0x9F;
    case 0xF0: return c >= 0x90 && c <= 0xBF;
    case 0xF4: return c >= 0x80 && c <= 0x8F;
    default: return c >= 0x80 && c <= 0xBF;
  }
}
}  // namespace

bool TextRun::feed(const uint8_t* data, size_t length) {
  size_t i = 0;
  while (i < length && !ended_) {
    // Most of any text is plain ASCII between characters: count it in a tight loop.
    if (need_ == 0) {
      const size_t from = i;
      while (i < length && asciiText(data[i])) ++i;
      length_ += i - from;
      if (i == length) break;
    }
    if (!take(data[i])) {
      ended_ = true;
      stopper_ = data[i];
    }
    ++i;
  }
  return !ended_;
}

bool TextRun::takeLatin1(uint8_t c) {
  if (!asciiText(c) && !latin1Text(c)) return false;
  if (c >= 0x80) ++upper_;
  ++length_;
  return true;
}

bool TextRun::take(uint8_t c) {
  if (encoding_ == Encoding::Latin1) return takeLatin1(c);
  if (need_ > 0) {
    const bool fits = have_ == 1 ? fitsSecond(held_[0], c) : (c >= 0x80 && c <= 0xBF);
    if (fits) {
      held_[have_++] = c;
      if (--need_ == 0) {
        length_ += static_cast<uint64_t>(have_);
        have_ = 0;
        encoding_ = Encoding::Utf8;
      }
      return true;
    }
    // A text already proven UTF-8 ends before a broken sequence.
    if (encoding_ == Encoding::Utf8) return false;
    // The first non-ASCII bytes are no UTF-8: the text is Latin-1 from its start.
    encoding_ = Encoding::Latin1;
    const int held = have_;
    have_ = need_ = 0;
    for (int k = 0; k < held; ++k) {
      if (!takeLatin1(held_[k])) return false;
    }
    return takeLatin1(c);
  }
  if (c < 0x80) {
    if (!asciiText(c)) return false;
    ++length_;
    return true;
  }
  const int wanted = continuations(c);
  if (wanted == 0) {
    if (encoding_ == Encoding::Utf8) return false;
    encoding_ = Encoding::Latin1;
    return takeLatin1(c);
  }
  held_[0] = c;
  have_ = 1;
  need_ = wanted;
  return true;
}

}  // namespace cbr
