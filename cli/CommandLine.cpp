/*
 * Turns the argument words into a CommandLine in one pass and then checks the result against the
 * chosen command's spec. The first word that is not an option names the command, and later
 * non-option words become positionals. An option word is tried first as --help or --version, then
 * as a global option, and then as one of the command's own options. Because of that order, command
 * options are known only after the command word has been seen. After the pass, checkCommand
 * enforces argument counts, required options, numeric values and JSON support, except when help or
 * version was asked for.
 */
#include "cli/CommandLine.h"

#include "cli/CommandTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace cli {

namespace {

// Splits "--name=value" into its two halves.
void splitEquals(std::string& word, std::optional<std::string>& inlineValue) {
  // Only words starting with "--" are split; "--size=512" becomes "--size" with the value "512",
  // while "-x=1" stays whole.
  size_t eq = word.find('=');
  if (word.rfind("--", 0) == 0 && eq != std::string::npos) {
    inlineValue = word.substr(eq + 1);
    word.resize(eq);
  }
}

// Returns 1 when the word was a global option, 0 when not, -1 on error.
int takeGlobal(const std::string& word, const std::optional<std::string>& inlineValue,
               const std::vector<std::string>& args, size_t& i, CommandLine& line, std::string& error) {
  const GlobalOptionSpec* global = findGlobalOption(word);
  // Action options are skipped here, so "--help=x" falls through and ends as an unknown option.
  if (!global || global->action) return 0;
  if (global->kind == OptionKind::Flag) {
    if (inlineValue) {
      error = word + " takes no value";
      return -1;
    }
    global->set(line, std::string());
    return 1;
  }
  std::string value;
  if (inlineValue) {
    value = *inlineValue;
  } else if (i + 1 < args.size()) {
    // Without "=", the next word is taken as the value even when it begins with '-'.
    value = args[++i];
  } else {
    error = word + " needs a value";
    return -1;
  }
  // A value outside the allowed choices is refused with a list of them, for example "--format
  // takes text or json".
  if (!global->choices.empty() &&
      std::find(global->choices.begin(), global->choices.end(), value) == global->choices.end()) {
    error = word + " takes ";
    for (size_t c = 0; c < global->choices.size(); ++c) error += (c ? " or " : "") + std::string(global->choices[c]);
    return -1;
  }
  global->set(line, value);
  return 1;
}

bool checkCommand(const CommandSpec& spec, const CommandLine& line, std::string& error) {
  if (line.positional.size() < spec.minPositional) {
    error = std::string(spec.name) + ": missing argument";
    return false;
  }
  if (line.positional.size() > spec.maxPositional) {
    // Only the first extra argument is named.
    error = std::string(spec.name) + ": unexpected argument " + line.positional[spec.maxPositional];
    return false;
  }
  if (line.flags.count("--quick") && line.flags.count("--deep")) {
    error = "--quick and --deep exclude each other";
    return false;
  }
  for (const OptionSpec& option : spec.options) {
    if (option.required && !line.has(option.name)) {
      error = std::string(spec.name) + ": " + option.name + " is missing";
      return false;
    }
    unsigned long long n;
    // Only Number options that were given are checked; absent ones are left to their defaults.
    if (option.kind == OptionKind::Number && line.values.count(option.name) &&
        !parseUnsigned(line.value(option.name), n)) {
      error = std::string(option.name) + " takes a whole number";
      return false;
    }
  }
  if (line.global.format == "json" && !spec.hasJson) {
    error = std::string(spec.name) + " has no JSON form";
    return false;
  }
  return true;
}

}  // namespace

bool parseUnsigned(const std::string& text, unsigned long long& value) {
  // The first character must be a digit, which rules out the leading space or sign strtoull would
  // accept; "-1" would otherwise wrap around.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoull(text.c_str(), &end, 10);
  // errno catches overflow, and the end must land on the terminating null, so "12x" is refused.
  return errno == 0 && end && *end == '\0';
}

bool parseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error) {
  const CommandSpec* syntax = nullptr;
  bool endOfOptions = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string word = args[i];
    if (!endOfOptions && word == "--") {
      endOfOptions = true;
      continue;
    }
    // After "--", and for a lone "-", every word counts as a positional.
    if (endOfOptions || word.size() < 2 || word[0] != '-') {
      if (!syntax && line.command.empty()) {
        syntax = findCommand(word);
        if (!syntax) {
          error = "unknown command: " + word;
          return false;
        }
        line.command = word;
        line.spec = syntax;
      } else {
        line.positional.push_back(word);
      }
      continue;
    }
    // --help and --version are whole words: "--help=x" is no request for help.
    if (const GlobalOptionSpec* action = findGlobalOption(word); action && action->action) {
      action->set(line, std::string());
      continue;
    }
    std::optional<std::string> inlineValue;
    splitEquals(word, inlineValue);
    int global = takeGlobal(word, inlineValue, args, i, line, error);
    if (global < 0) return false;
    if (global > 0) continue;
    // Before the command word, syntax is null, so every non-global option there ends as unknown.
    const OptionSpec* option = syntax ? syntax->option(word) : nullptr;
    if (option && option->kind == OptionKind::Flag) {
      if (inlineValue) {
        error = word + " takes no value";
        return false;
      }
      line.flags.insert(word);
      continue;
    }
    if (option) {
      if (inlineValue) {
        line.values[word] = *inlineValue;
      } else if (i + 1 < args.size()) {
        line.values[word] = args[++i];
      } else {
        error = word + " needs a value";
        return false;
      }
      continue;
    }
    error = "unknown option: " + word;
    return false;
  }
  // Help and version skip every check, even when no command was given.
  if (line.help || line.version) return true;
  if (!syntax) {
    error = "no command given";
    return false;
  }
  return checkCommand(*syntax, line, error);
}

}  // namespace cli
