/*
 * Reads and writes the rescue map's text. parseMap splits the text at newlines and then into
 * fields on blanks. It takes the first line that is neither a comment nor empty as the status line
 * and every later line as a block. It checks each number with parseMapNumber and each status
 * against isCurrentStatus or isBlockStatus. parseMapSource scans the same text on its own for the
 * two heading lines, and mapSourceComments turns a MapSource back into those lines so that
 * formatMap writes them ahead of the status line and the blocks.
 */
#include "clone/RescueMap.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>

namespace rescue {

namespace {

// Newline is not in the set because lines are already split at '\n'; '\r' is, so a CRLF line
// leaves no trailing '\r' in its last field.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Leading, trailing and repeated blanks give no empty fields: "  0x0  ? " yields {"0x0", "?"}.
std::vector<std::string> fields(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) out.emplace_back(line.substr(start, i - start));
  }
  return out;
}

// 99 is above every base parseMapNumber uses, so a non-digit fails the same base check as an
// out-of-range digit.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

bool statusField(const std::string& text, bool (*allowed)(char), char& status) {
  if (text.size() != 1 || !allowed(text[0])) return false;
  status = text[0];
  return true;
}

}  // namespace

bool isBlockStatus(char status) {
  return status == kNonTried || status == kNonTrimmed || status == kNonScraped || status == kBadSector ||
         status == kFinished;
}

bool isCurrentStatus(char status) { return isBlockStatus(status) || status == kFilling || status == kGenerating; }

// Worked cases: "0x1F" is base 16 and gives 31, "017" is octal and gives 15, "0" is decimal 0, and
// "08" fails because 8 is not below 8. "0x" is not taken as hex because of its length, so it reads
// as octal, and 'x' then fails as a digit.
bool parseMapNumber(const std::string& text, uint64_t& value) {
  unsigned base = 10;
  size_t i = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8;
    i = 1;
  }
  if (i >= text.size()) return false;
  value = 0;
  for (; i < text.size(); ++i) {
    int digit = digitValue(text[i]);
    if (digit >= static_cast<int>(base)) return false;
    // This tests value * base + digit <= UINT64_MAX without computing a product that could
    // overflow.
    if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / base) return false;
    value = value * base + static_cast<uint64_t>(digit);
  }
  return true;
}

ParseResult parseMap(const char* data, size_t size, MapText& map) {
  // The map is reset first, so after a failure it holds only what was read before the failing
  // line.
  map = MapText();
  const std::string_view text(data, size);
  bool haveStatus = false;
  bool haveBlock = false;
  uint64_t nextPos = 0;
  size_t lineNumber = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    // For a last line with no newline this steps past the end, which ends the loop.
    at = end + 1;
    ++lineNumber;
    // Only a '#' in the first column marks a comment; an indented '#' becomes a field and fails
    // the line.
    if (!line.empty() && line[0] == '#') continue;
    const std::vector<std::string> words = fields(line);
    if (words.empty()) continue;
    auto fail = [&](MapError error) { return ParseResult{error, lineNumber}; };
    // The pass field is optional; 0 records its absence, and formatMap then omits it.
    if (!haveStatus) {
      if (words.size() < 2 || words.size() > 3) return fail(MapError::WrongFieldCount);
      if (!parseMapNumber(words[0], map.currentPos)) return fail(MapError::BadNumber);
      if (!statusField(words[1], isCurrentStatus, map.currentStatus)) return fail(MapError::BadStatus);
      map.currentPass = 0;
      if (words.size() == 3) {
        uint64_t pass = 0;
        if (!parseMapNumber(words[2], pass) || pass > UINT32_MAX) return fail(MapError::BadNumber);
        map.currentPass = static_cast<unsigned>(pass);
      }
      haveStatus = true;
      continue;
    }
    if (words.size() != 3) return fail(MapError::WrongFieldCount);
    Block block;
    if (!parseMapNumber(words[0], block.pos) || !parseMapNumber(words[1], block.size))
      return fail(MapError::BadNumber);
    if (!statusField(words[2], isBlockStatus, block.status)) return fail(MapError::BadStatus);
    // The sum is checked before nextPos is computed from it.
    if (block.size > UINT64_MAX - block.pos) return fail(MapError::PastEnd);
    // nextPos also advances over size-0 blocks, which are dropped afterwards, so contiguity counts
    // them. The first block may start anywhere.
    if (haveBlock && block.pos != nextPos) return fail(MapError::NotContiguous);
    haveBlock = true;
    nextPos = block.pos + block.size;
    if (block.size) map.blocks.push_back(block);
  }
  // lineNumber here is the count of lines read, pointing at the end of the text.
  if (!haveStatus) return ParseResult{MapError::NoStatusLine, lineNumber};
  return ParseResult{};
}

namespace {
constexpr std::string_view kSourceLine = "# Source: ";
constexpr std::string_view kSourceSizeLine = "# Source size: ";
}  // namespace

// Every line is scanned, not only the heading, and a later matching line overwrites an earlier
// one; the trailing '\r' is stripped so it does not stay in the name.
MapSource parseMapSource(const char* data, size_t size) {
  MapSource source;
  const std::string_view text(data, size);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, kSourceSizeLine.size()) == kSourceSizeLine) {
      const std::vector<std::string> words = fields(line.substr(kSourceSizeLine.size()));
      // The size must be a single field; "# Source size: 12 bytes" has two, so the size is
      // unknown.
      source.hasBytes = words.size() == 1 && parseMapNumber(words[0], source.bytes);
      if (!source.hasBytes) source.bytes = 0;
    } else if (line.substr(0, kSourceLine.size()) == kSourceLine) {
      source.name = std::string(line.substr(kSourceLine.size()));
    }
  }
  return source;
}

std::vector<std::string> mapSourceComments(const MapSource& source) {
  std::vector<std::string> lines;
  // A name with a line break would end the comment and break the map.
  if (!source.name.empty() && source.name.find_first_of("\r\n") == std::string::npos)
    lines.push_back(std::string(kSourceLine.substr(2)) + source.name);
  // substr(2) drops the "# " that formatMap adds back.
  if (source.hasBytes) lines.push_back(std::string(kSourceSizeLine.substr(2)) + std::to_string(source.bytes));
  return lines;
}

// Comment lines are written as given, each followed by a newline. Numbers are printed in hex with
// at least 8 digits, so 4096 becomes "0x00001000".
std::string formatMap(const MapText& map, const std::vector<std::string>& comments) {
  std::string out;
  for (const std::string& comment : comments) out += "# " + comment + "\n";
  // A 64-bit number takes at most 18 characters with its "0x", so each line fits in 96 bytes.
  char line[96];
  out += "# current_pos  current_status  current_pass\n";
  if (map.currentPass) {
    std::snprintf(line, sizeof line, "0x%08" PRIX64 "     %c               %u\n", map.currentPos, map.currentStatus,
                  map.currentPass);
  } else {
    std::snprintf(line, sizeof line, "0x%08" PRIX64 "     %c\n", map.currentPos, map.currentStatus);
  }
  out += line;
  out += "#      pos        size  status\n";
  for (const Block& block : map.blocks) {
    std::snprintf(line, sizeof line, "0x%08" PRIX64 "  0x%08" PRIX64 "  %c\n", block.pos, block.size, block.status);
    out += line;
  }
  return out;
}

}  // namespace rescue
