#include "cbr/TextKind.h"

#include <cctype>
#include <initializer_list>

namespace cbr {

void JsonShape::feed(const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length && !broken_; ++i) {
    const char c = static_cast<char>(data[i]);
    if (inString_) {
      if (escaped_) escaped_ = false;
      else if (c == '\\') escaped_ = true;
      else if (c == '"') inString_ = false;
      continue;
    }
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (closed_) {
      broken_ = !blank;
    } else if (!started_) {
      if (c == '{' || c == '[') {
        started_ = true;
        open_.push_back(c);
      } else {
        broken_ = !blank;
      }
    } else if (c == '"') {
      inString_ = true;
    } else if (c == '{' || c == '[') {
      if (open_.size() >= kMaxDepth) broken_ = true;
      else open_.push_back(c);
    } else if (c == '}' || c == ']') {
      if (open_.back() != (c == '}' ? '{' : '[')) {
        broken_ = true;
      } else {
        open_.pop_back();
        closed_ = open_.empty();
      }
    }
  }
}

namespace {

constexpr size_t kMaxLines = 50;

// The complete lines of head (the last one, maybe cut, left out), without their line ends.
std::vector<std::string_view> linesOf(std::string_view head) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (lines.size() < kMaxLines) {
    const size_t end = head.find('\n', start);
    if (end == std::string_view::npos) break;
    std::string_view line = head.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
  }
  return true;
}

// A header line "Name: value": a name of letters, digits and dashes, then a colon.
bool headerLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '-')) ++i;
  return i > 0 && i < line.size() && line[i] == ':';
}

// A mail's header block: header lines (folded ones continue with a blank)
// up to an empty line, among them one that only mail carries.
bool mail(const std::vector<std::string_view>& lines) {
  size_t i = 0;
  if (!lines.empty() && startsWith(lines[0], "From ")) ++i;  // an mbox separator
  size_t headers = 0;
  bool mailHeader = false;
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    const std::string_view line = lines[i];
    if (headers > 0 && (line[0] == ' ' || line[0] == '\t')) continue;
    if (!headerLine(line)) return false;
    ++headers;
    for (const char* name : {"From:", "Received:", "Return-Path:", "Date:", "Subject:", "Message-ID:", "Delivered-To:"}) {
      if (startsWithNoCase(line, name)) mailHeader = true;
    }
  }
  return i < lines.size() && headers >= 2 && mailHeader;
}

std::string interpreter(std::string_view firstLine) {
  if (!startsWith(firstLine, "#!")) return std::string();
  struct Rule {
    const char* word;
    const char* type;
  };
  for (const Rule& r : {Rule{"python", "py"}, Rule{"perl", "pl"}, Rule{"bash", "sh"}, Rule{"/sh", "sh"},
                        Rule{"env sh", "sh"}, Rule{"dash", "sh"}, Rule{"zsh", "sh"}, Rule{"ksh", "sh"}}) {
    if (firstLine.find(r.word) != std::string_view::npos) return r.type;
  }
  return std::string();
}

// Source code by the lines it is made of; the first rule with a line that
// starts with one of its words wins. Rules come in the order that keeps
// them apart: preprocessor lines before the words other languages share.
std::string source(const std::vector<std::string_view>& lines, std::string_view head) {
  struct Rule {
    const char* type;
    std::initializer_list<const char*> starts;
  };
  static const Rule rules[] = {
      {"c", {"#include <", "#include \"", "#define ", "#ifndef ", "#ifdef ", "#pragma once", "#if defined"}},
      {"pl", {"use strict;", "use warnings;", "package ", "sub "}},
      {"py", {"import ", "from ", "def ", "class ", "if __name__ == "}},
  };
  for (const Rule& rule : rules) {
    for (std::string_view line : lines) {
      for (const char* start : rule.starts) {
        if (!startsWith(line, start)) continue;
        const std::string type = rule.type;
        // Perl's "package" and "sub" and Python's "from" and "import" also
        // open sentences; the statement's own punctuation tells them apart.
        if (type == "pl" && line.find(';') == std::string_view::npos && line.find('{') == std::string_view::npos) continue;
        if (type == "py" && (line.back() == ';' || line.back() == '.' ||
                             ((startsWith(line, "def ") || startsWith(line, "class ") || startsWith(line, "if ")) &&
                              line.back() != ':')))
          continue;
        if (type == "py" && startsWith(line, "from ") && line.find(" import ") == std::string_view::npos) continue;
        if (type != "c") return type;
        for (const char* word : {"namespace ", "class ", "template <", "template<", "std::", "public:"}) {
          if (head.find(word) != std::string_view::npos) return "cpp";
        }
        if (startsWith(line, "#pragma once") || startsWith(line, "#ifndef ")) return "h";
        return "c";
      }
    }
  }
  return std::string();
}

// The same non-zero count of one delimiter, outside quotes, on every complete
// line (at least three). Prose puts a blank after every comma and semicolon;
// programs that write tables do not, so a delimiter never followed by
// anything else is punctuation.
bool table(const std::vector<std::string_view>& lines) {
  if (lines.size() < 3) return false;
  for (char delimiter : {',', ';', '\t'}) {
    size_t first = 0;
    bool same = true;
    bool bare = delimiter == '\t';
    for (size_t n = 0; n < lines.size() && same; ++n) {
      const std::string_view line = lines[n];
      size_t count = 0;
      bool quoted = false;
      for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
          quoted = !quoted;
        } else if (line[i] == delimiter && !quoted) {
          ++count;
          if (i + 1 == line.size() || line[i + 1] != ' ') bare = true;
        }
      }
      if (n == 0) first = count;
      same = count == first && count > 0;
    }
    if (same && bare) return true;
  }
  return false;
}

bool digits(std::string_view s, size_t at, size_t count) {
  if (at + count > s.size()) return false;
  for (size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// "2024-05-01 12:00:00", "[2024-05-01T…" or the system log's "May  1 12:00:00".
bool stamped(std::string_view line) {
  if (!line.empty() && line[0] == '[') line.remove_prefix(1);
  if (digits(line, 0, 4) && line.size() > 10 && line[4] == '-' && digits(line, 5, 2) && line[7] == '-' && digits(line, 8, 2))
    return true;
  static const char* months[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ", "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};
  for (const char* month : months) {
    if (startsWith(line, month) && line.size() > 15 && line[9] == ':' && line[12] == ':' && digits(line, 7, 2)) return true;
  }
  return false;
}

bool log(const std::vector<std::string_view>& lines) {
  size_t stampedLines = 0;
  for (std::string_view line : lines) stampedLines += stamped(line) ? 1 : 0;
  return stampedLines >= 3 && 2 * stampedLines >= lines.size();
}

}  // namespace

std::string textKind(std::string_view head, bool isJson) {
  const std::vector<std::string_view> lines = linesOf(head);
  if (mail(lines)) return "eml";
  const std::string script = interpreter(lines.empty() ? head : lines[0]);
  if (!script.empty()) return script;
  if (isJson) return "json";
  const std::string code = source(lines, head);
  if (!code.empty()) return code;
  if (table(lines)) return "csv";
  if (log(lines)) return "log";
  return "txt";
}

}  // namespace cbr
