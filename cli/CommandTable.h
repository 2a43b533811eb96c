#pragma once
// The one table of tvx commands: the arguments and options each takes, how
// --help shows it, whether it has a JSON form, and the function that runs it.
// Parsing, dispatch and --help all read this table, so a command is listed
// exactly when it can run.
#include <cstddef>
#include <string>
#include <vector>

namespace cli {

struct Context;

enum class OptionKind { Flag, Number, Text };

struct OptionSpec {
  const char* name;
  OptionKind kind;
  bool required = false;
};

struct CommandSpec {
  const char* name;
  const char* synopsis;  // what follows "tvx " in --help
  const char* summary;   // one line for --help
  size_t minPositional;
  size_t maxPositional;
  std::vector<OptionSpec> options;
  bool hasJson;  // --format json has a form for it
  int (*run)(Context&);

  const OptionSpec* option(const std::string& name) const;
};

const std::vector<CommandSpec>& commandTable();
// Null when no command of that name exists in this build.
const CommandSpec* findCommand(const std::string& name);

// The --help text, made from the table.
std::string usageText();

}  // namespace cli
