#include "cli/CommandLine.h"

#include <cerrno>
#include <cstdlib>

namespace cli {

namespace {

struct CommandSyntax {
  const char* name;
  size_t minPositional;
  size_t maxPositional;
  std::vector<std::string> valueOptions;
  std::vector<std::string> flagOptions;
};

const std::vector<std::string> kScanValues = {"--start", "--sectors", "--load", "--save"};
const std::vector<std::string> kScanFlags = {"--quick", "--deep"};

std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string>& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

const std::vector<CommandSyntax>& commands() {
  static const std::vector<CommandSyntax> table = {
      {"sources", 0, 1, {}, {}},
      {"scan", 1, 1, kScanValues, kScanFlags},
      {"ls", 1, 1, with(kScanValues, {"--fs", "--path", "--hide", "--only"}), kScanFlags},
      {"info", 2, 2, with(kScanValues, {"--fs"}), kScanFlags},
      {"recover", 1, 1,
       with(kScanValues, {"--fs", "--to", "--path", "--mask", "--hide", "--only", "--size-limit"}), kScanFlags},
      {"view", 1, 1, with(kScanValues, {"--fs", "--component"}), kScanFlags},
      {"clone", 2, 2, {"--start", "--sectors", "--dest-start", "--map"}, {}},
      {"save-raw", 2, 2, {"--offset", "--size"}, {}},
      {"restore-raw", 2, 2, {"--offset", "--size"}, {}},
  };
  return table;
}

const CommandSyntax* findCommand(const std::string& name) {
  for (const auto& syntax : commands())
    if (name == syntax.name) return &syntax;
  return nullptr;
}

bool contains(const std::vector<std::string>& list, const std::string& word) {
  for (const auto& item : list)
    if (item == word) return true;
  return false;
}

// Splits "--name=value" into its two halves.
void splitEquals(std::string& word, std::optional<std::string>& inlineValue) {
  size_t eq = word.find('=');
  if (word.rfind("--", 0) == 0 && eq != std::string::npos) {
    inlineValue = word.substr(eq + 1);
    word.resize(eq);
  }
}

// Returns 1 when the word was a global option, 0 when not, -1 on error.
int takeGlobal(const std::string& word, const std::optional<std::string>& inlineValue,
               const std::vector<std::string>& args, size_t& i, GlobalOptions& global, std::string& error) {
  static const std::vector<std::string> valued = {"--driver", "--dbg", "--charset", "--format"};
  static const std::vector<std::string> flags = {"--yes", "--quiet", "--block-errors", "--no-filter"};
  if (contains(flags, word)) {
    if (inlineValue) {
      error = word + " takes no value";
      return -1;
    }
    if (word == "--yes") global.yes = true;
    if (word == "--quiet") global.quiet = true;
    if (word == "--block-errors") global.blockErrors = true;
    if (word == "--no-filter") global.noFilter = true;
    return 1;
  }
  if (!contains(valued, word)) return 0;
  std::string value;
  if (inlineValue) {
    value = *inlineValue;
  } else if (i + 1 < args.size()) {
    value = args[++i];
  } else {
    error = word + " needs a value";
    return -1;
  }
  if (word == "--driver") global.drivers.push_back(value);
  if (word == "--dbg") global.dbg = value;
  if (word == "--charset") global.charset = value;
  if (word == "--format") {
    if (value != "text" && value != "json") {
      error = "--format takes text or json";
      return -1;
    }
    global.format = value;
  }
  return 1;
}

bool checkCommand(const CommandSyntax& syntax, const CommandLine& line, std::string& error) {
  if (line.positional.size() < syntax.minPositional) {
    error = std::string(syntax.name) + ": missing argument";
    return false;
  }
  if (line.positional.size() > syntax.maxPositional) {
    error = std::string(syntax.name) + ": unexpected argument " + line.positional[syntax.maxPositional];
    return false;
  }
  if (line.flags.count("--quick") && line.flags.count("--deep")) {
    error = "--quick and --deep exclude each other";
    return false;
  }
  static const std::vector<std::string> numeric = {"--start",  "--sectors", "--size-limit", "--dest-start",
                                                   "--offset", "--size"};
  for (const auto& [option, value] : line.values) {
    unsigned long long n;
    if (contains(numeric, option) && !parseUnsigned(value, n)) {
      error = option + " takes a whole number";
      return false;
    }
  }
  return true;
}

}  // namespace

bool parseUnsigned(const std::string& text, unsigned long long& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoull(text.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0';
}

bool parseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& error) {
  const CommandSyntax* syntax = nullptr;
  bool endOfOptions = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string word = args[i];
    if (!endOfOptions && word == "--") {
      endOfOptions = true;
      continue;
    }
    if (endOfOptions || word.size() < 2 || word[0] != '-') {
      if (!syntax && line.command.empty()) {
        syntax = findCommand(word);
        if (!syntax) {
          error = "unknown command: " + word;
          return false;
        }
        line.command = word;
      } else {
        line.positional.push_back(word);
      }
      continue;
    }
    if (word == "--help" || word == "-h") {
      line.help = true;
      continue;
    }
    if (word == "--version") {
      line.version = true;
      continue;
    }
    std::optional<std::string> inlineValue;
    splitEquals(word, inlineValue);
    int global = takeGlobal(word, inlineValue, args, i, line.global, error);
    if (global < 0) return false;
    if (global > 0) continue;
    if (syntax && contains(syntax->flagOptions, word) && !inlineValue) {
      line.flags.insert(word);
      continue;
    }
    if (syntax && contains(syntax->valueOptions, word)) {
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
  if (line.help || line.version) return true;
  if (!syntax) {
    error = "no command given";
    return false;
  }
  return checkCommand(*syntax, line, error);
}

std::string usageText() {
  return "usage: tvx [GLOBAL OPTIONS] COMMAND [ARGS]\n"
         "\n"
         "Commands:\n"
         "  sources [ID]                         list the Sources, or the children of ID\n"
         "  scan SOURCE [SCAN]                   scan and list the file systems found\n"
         "  ls SOURCE [SCAN] --fs N [--path DIR] [--hide W,...] [--only W,...]\n"
         "  info SOURCE [SCAN] --fs N PATH\n"
         "  recover SOURCE [SCAN] --fs N [--to DIR] [--path DIR] [--mask MASK]\n"
         "          [--hide W,...] [--only W,...] [--size-limit BYTES]\n"
         "  view SOURCE [SCAN] --fs N --component COMPONENT\n"
         "  clone SOURCE DEST [--start LBA] [--sectors N] [--dest-start LBA] [--map FILE]\n"
         "  save-raw SOURCE FILE [--offset B] [--size B]\n"
         "  restore-raw FILE TARGET [--offset B] [--size B]\n"
         "\n"
         "SCAN: --quick | --deep (default), --start LBA, --sectors N, --load FILE, --save FILE\n"
         "\n"
         "Global options:\n"
         "  --driver LINE     define a virtual driver (repeatable)\n"
         "  --dbg SINK        debug log: null, stderr or a file path\n"
         "  --yes             answer Yes to every question\n"
         "  --quiet           no progress output\n"
         "  --charset NAME    the Source's OEM character set\n"
         "  --block-errors    read-error mode \"Block (Fast)\"\n"
         "  --no-filter       keep weak file systems\n"
         "  --format text|json\n"
         "  --version, --help\n"
         "\n"
         "Exit status: 0 success, 1 failure, 2 usage error, 3 cancelled or recovered with errors.\n";
}

}  // namespace cli
