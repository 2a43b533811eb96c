#pragma once
// Parsing of the tvx command line: global options, the command and its own
// options as the command table describes them. Pure: no I/O, so every usage
// error can be tested as a table.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/CommandTable.h"

namespace cli {

struct GlobalOptions {
  std::vector<std::string> drivers;  // --driver LINE, repeatable
  std::optional<std::string> dbg;    // --dbg SINK
  bool yes = false;
  bool quiet = false;
  std::string charset;  // empty: the language's default
  bool blockErrors = false;
  bool noFilter = false;
  std::string format = "text";
};

struct CommandLine {
  GlobalOptions global;
  std::string command;
  const CommandSpec* spec = nullptr;  // the table's entry for command
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // "--start" -> "2048"
  std::set<std::string> flags;                // "--quick"
  bool help = false;
  bool version = false;

  bool has(const std::string& option) const { return values.count(option) || flags.count(option); }
  std::string value(const std::string& option, const std::string& fallback = std::string()) const {
    auto it = values.find(option);
    return it == values.end() ? fallback : it->second;
  }
};

// False with a one-line reason in error when the words do not form a valid call.
bool parseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error);

// Reads an unsigned decimal number that must take the whole text.
bool parseUnsigned(const std::string& text, unsigned long long& value);

}  // namespace cli
