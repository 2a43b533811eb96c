#pragma once
// The one table of tvx commands: the arguments and options each takes, how
// --help shows it, whether it has a JSON form, and the function that runs it;
// beside it the table of global options, which every command takes. Parsing,
// dispatch and --help all read these tables, so a command or an option is
// listed exactly when it works.
#include <cstddef>
#include <string>
#include <vector>

namespace cli {

struct Context;
struct CommandLine;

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

struct GlobalOptionSpec {
  const char* name;
  const char* shortName;             // another spelling ("-h"), or null
  OptionKind kind;                   // Flag or Text
  const char* argument;              // what --help shows after the name (Text only)
  const char* summary;               // the rest of its --help line; empty for none
  std::vector<const char*> choices;  // the values a Text option allows; empty: any
  // Asks for something instead of a command (--help, --version): matched as
  // a whole word only, and listed together on the last line of --help.
  bool action;
  void (*set)(CommandLine& line, const std::string& value);
};

const std::vector<GlobalOptionSpec>& globalOptionTable();
// Null when no global option has that name.
const GlobalOptionSpec* findGlobalOption(const std::string& name);

// The --help text, made from the tables.
std::string usageText();

}  // namespace cli
