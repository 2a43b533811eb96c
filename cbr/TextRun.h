#pragma once
// How far a run of text goes, fed in pieces. A text is either UTF-8 or
// Latin-1 (with the printable additions of Windows-1252), never both: its
// first non-ASCII character decides, and from then on a byte the chosen
// encoding does not allow ends the text, as do NUL and control bytes other
// than tab, line and page breaks.
#include <cstddef>
#include <cstdint>

namespace cbr {

class TextRun {
 public:
  enum class Encoding { Ascii, Utf8, Latin1 };

  // Takes the bytes that continue the text; false once a byte ended it (the
  // rest of data is not looked at, nor anything fed later).
  bool feed(const uint8_t* data, size_t length);
  bool ended() const { return ended_; }
  // The text's bytes so far, whole characters only: a UTF-8 sequence still
  // open at the end of what was fed is not counted.
  uint64_t length() const { return length_; }
  Encoding encoding() const { return encoding_; }
  // Latin-1 text is mostly ASCII, even in the most accented languages: a run
  // where bytes above ASCII are more than one in four is binary data that
  // happens to avoid control bytes. UTF-8 needs no such limit, its sequences
  // being proof enough.
  bool plausible() const { return encoding_ != Encoding::Latin1 || 4 * upper_ <= length_; }
  // The byte that ended the text; meaningful only when ended().
  uint8_t stopper() const { return stopper_; }

 private:
  bool take(uint8_t c);
  bool takeLatin1(uint8_t c);

  Encoding encoding_ = Encoding::Ascii;
  bool ended_ = false;
  uint8_t stopper_ = 0;
  uint64_t length_ = 0;
  uint64_t upper_ = 0;  // Latin-1 bytes above ASCII
  // The open UTF-8 sequence: bytes held and bytes still wanted.
  uint8_t held_[4] = {};
  int have_ = 0;
  int need_ = 0;
};

}  // namespace cbr
