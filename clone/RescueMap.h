#pragma once
// The rescue map as text: the plain map format that rescue tools and their
// viewers share. Lines starting with "#" are comments; the first other line is
// the status line "current_pos current_status [current_pass]"; every further
// line is a block "pos size status". Positions and sizes are bytes of the
// Source, written as C integer constants (decimal, 0x hexadecimal or 0
// octal); the blocks follow each other without gap or overlap.
// Parsing is a pure function of the bytes and never throws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rescue {

// Block states.
inline constexpr char kNonTried = '?';
inline constexpr char kNonTrimmed = '*';   // a failed read; its edges not tried sector by sector yet
inline constexpr char kNonScraped = '/';   // trimmed; its inside not tried sector by sector yet
inline constexpr char kBadSector = '-';    // tried alone and failed
inline constexpr char kFinished = '+';     // copied
// Status-line states beyond the block states: filling and generating, which
// other programs write and this one only reads.
inline constexpr char kFilling = 'F';
inline constexpr char kGenerating = 'G';

bool isBlockStatus(char status);
bool isCurrentStatus(char status);

struct Block {
  uint64_t pos = 0;
  uint64_t size = 0;
  char status = kNonTried;
  bool operator==(const Block&) const = default;
};

struct MapText {
  uint64_t currentPos = 0;
  char currentStatus = kNonTried;
  unsigned currentPass = 1;  // 0: the status line had no pass
  std::vector<Block> blocks;
  bool operator==(const MapText&) const = default;
};

enum class MapError {
  None,
  NoStatusLine,
  BadNumber,       // not an integer constant, or too large for 64 bits
  BadStatus,       // not one of the status characters
  WrongFieldCount,
  NotContiguous,   // a block does not start where the previous one ended
  PastEnd,         // pos + size does not fit in 64 bits
};

struct ParseResult {
  MapError error = MapError::None;
  size_t line = 0;  // 1-based line of the error
  bool ok() const { return error == MapError::None; }
};

// Blocks of size 0 are dropped (they hold nothing); everything else is kept as written.
ParseResult parseMap(const char* data, size_t size, MapText& map);

// The text of a map: the comment lines given (each prefixed with "# "), the
// status line and the blocks, positions and sizes in hexadecimal.
std::string formatMap(const MapText& map, const std::vector<std::string>& comments);

// What a map's heading says about the Source it was made for. A map of
// another program, or one saved before these lines were written, says nothing.
struct MapSource {
  std::string name;   // the Source's path made absolute, or its driver id
  uint64_t bytes = 0;
  bool hasBytes = false;
  bool operator==(const MapSource&) const = default;
};

// The "# Source: " and "# Source size: " heading lines; a size that is no number is not known.
MapSource parseMapSource(const char* data, size_t size);
// Those lines as comments for formatMap (without the "# ").
std::vector<std::string> mapSourceComments(const MapSource& source);

// An integer constant as C writes it; false for anything else (signs, suffixes, overflow).
bool parseMapNumber(const std::string& text, uint64_t& value);

}  // namespace rescue
