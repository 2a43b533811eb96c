/*
 * Holds the two static tables the front end is driven by: the commands, each with its
 * positional-argument bounds, its options, its JSON flag and its run function, and the global
 * options, each with a setter that writes one field of a CommandLine. The lookups scan these
 * vectors by exact name and return pointers into them. usageText builds the whole --help text from
 * both tables, so a new entry shows up in help without further edits.
 */
#include "cli/CommandTable.h"

#include <algorithm>
#include <cstdint>

#include "cli/CommandLine.h"
#include "cli/Commands.h"

namespace cli {

namespace {

// What every command that reads a Source accepts to choose its scan.
std::vector<OptionSpec> scanOptions(std::vector<OptionSpec> more = {}) {
  // Every scan-reading command shares these six options, in this order; the command's own options
  // are appended after them.
  std::vector<OptionSpec> options = {{"--start", OptionKind::Number}, {"--sectors", OptionKind::Number},
                                     {"--load", OptionKind::Text},    {"--save", OptionKind::Text},
                                     {"--quick", OptionKind::Flag},   {"--deep", OptionKind::Flag}};
  // The extra options are added after the scan options, so CommandSpec::option still finds the
  // scan options first when it searches.
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

// The required Text option shared by ls, info, recover and view, the commands that work on a
// single file system of the scan.
const OptionSpec kFs{"--fs", OptionKind::Text, true};

// Where --help starts the summary of a global option.
constexpr size_t kGlobalSummaryColumn = 20;

// Entries marked as actions get no line of their own and are gathered for the last line. Every
// other entry gets one line: its name, then the argument for Text options, then the summary, which
// starts at column 20 or one space after the name, whichever is later. For example, "  --driver
// LINE" is 15 characters, so it is padded to 20 before "define a virtual driver".
std::string globalOptionsHelp() {
  std::string text = "Global options:\n";
  std::string actions;
  for (const GlobalOptionSpec& entry : globalOptionTable()) {
    if (entry.action) {
      actions += (actions.empty() ? "  " : ", ") + std::string(entry.name);
      continue;
    }
    std::string line = std::string("  ") + entry.name;
    if (entry.kind == OptionKind::Text) line += std::string(" ") + entry.argument;
    // An empty summary, as --format has, adds no padding, so that line ends right after its
    // argument with no trailing spaces.
    if (*entry.summary) {
      line.resize(std::max(line.size() + 1, kGlobalSummaryColumn), ' ');
      line += entry.summary;
    }
    text += line + "\n";
  }
  // For this table the actions line reads "  --version, --help". The short name -h is not shown
  // there.
  return text + actions + "\n";
}

}  // namespace

// A linear search of this command's options by exact name. It returns null when the command does
// not take the option.
const OptionSpec* CommandSpec::option(const std::string& wanted) const {
  for (const OptionSpec& spec : options)
    if (wanted == spec.name) return &spec;
  return nullptr;
}

// The table is built once, on the first call. findCommand and the parser keep pointers into it,
// which remain valid for the rest of the program. Summaries that go over one line carry their own
// newline and indent. raid-detect takes one or more members, up to SIZE_MAX.
const std::vector<CommandSpec>& commandTable() {
  static const std::vector<CommandSpec> table = {
      {"sources", "sources [ID]", "the Sources (drive description lines), or the children of ID", 0, 1, {}, true,
       runSources},
      {"scan", "scan SOURCE [SCAN]", "scan the Source and list the file systems found", 1, 1, scanOptions(), true,
       runScan},
      {"ls", "ls SOURCE [SCAN] --fs N [--path DIR] [--hide W,...] [--only W,...]",
       "the tree of a file system with every entry's size, date and status", 1, 1,
       scanOptions({kFs, {"--path", OptionKind::Text}, {"--hide", OptionKind::Text}, {"--only", OptionKind::Text}}),
       true, runLs},
      {"info", "info SOURCE [SCAN] --fs N PATH", "the properties of one entry", 2, 2, scanOptions({kFs}), false,
       runInfo},
      {"recover",
       "recover SOURCE [SCAN] --fs N [--to DIR] [--path DIR] [--mask MASK]\n"
       "          [--hide W,...] [--only W,...] [--size-limit BYTES]",
       "copy the chosen files to DIR, with a report beside it", 1, 1,
       scanOptions({kFs,
                    {"--to", OptionKind::Text},
                    {"--path", OptionKind::Text},
                    {"--mask", OptionKind::Text},
                    {"--hide", OptionKind::Text},
                    {"--only", OptionKind::Text},
                    {"--size-limit", OptionKind::Number}}),
       false, runRecover},
      {"view", "view SOURCE [SCAN] --fs N --component COMPONENT",
       "one structure as found or rebuilt in memory (partition-table, boot,\n"
       "          boot-backup, fat, fat-mirror, root, ntfs)",
       1, 1, scanOptions({kFs, {"--component", OptionKind::Text, true}}), false, runView},
      {"clone", "clone SOURCE DEST [--start LBA] [--sectors N] [--dest-start LBA] [--map FILE]",
       "copy the Source sector by sector to a disk, partition or image file, past\n"
       "          unreadable sectors; --map keeps a rescue map and a rerun continues it",
       2, 2,
       {{"--start", OptionKind::Number},
        {"--sectors", OptionKind::Number},
        {"--dest-start", OptionKind::Number},
        {"--map", OptionKind::Text}},
       false, runClone},
      {"raid-detect", "raid-detect MEMBER...",
       "how the members of a disk set go together (level, layout, order, block\n"
       "          size, start offset), and the --driver line that reads them so",
       1, SIZE_MAX, {}, true, runRaidDetect},
      {"save-raw", "save-raw SOURCE FILE [--offset B] [--size B]", "copy a byte range of the Source to a file", 2, 2,
       {{"--offset", OptionKind::Number}, {"--size", OptionKind::Number}}, false, runSaveRaw},
      {"restore-raw", "restore-raw FILE TARGET [--offset B] [--size B]",
       "write a file to a disk, partition or image at a byte offset", 2, 2,
       {{"--offset", OptionKind::Number}, {"--size", OptionKind::Number}}, false, runRestoreRaw},
  };
  // The same vector is returned on every call, so pointers taken into it stay equal from call to
  // call.
  return table;
}

const std::vector<GlobalOptionSpec>& globalOptionTable() {
  using K = OptionKind;
  // This order is the order of the lines in --help. The choices list of --format limits its value
  // to text or json. The two entries marked as actions only set flags on the CommandLine and never
  // configure a command.
  static const std::vector<GlobalOptionSpec> table = {
      {"--driver", nullptr, K::Text, "LINE", "define a virtual driver (repeatable)", {}, false,
       [](CommandLine& line, const std::string& value) { line.global.drivers.push_back(value); }},
      {"--dbg", nullptr, K::Text, "SINK", "debug log: null, stderr or a file path", {}, false,
       [](CommandLine& line, const std::string& value) { line.global.dbg = value; }},
      {"--yes", nullptr, K::Flag, "", "answer Yes to every question", {}, false,
       [](CommandLine& line, const std::string&) { line.global.yes = true; }},
      {"--quiet", nullptr, K::Flag, "", "no progress output", {}, false,
       [](CommandLine& line, const std::string&) { line.global.quiet = true; }},
      {"--charset", nullptr, K::Text, "NAME", "the Source's OEM character set", {}, false,
       [](CommandLine& line, const std::string& value) { line.global.charset = value; }},
      {"--block-errors", nullptr, K::Flag, "", "read-error mode \"Block (Fast)\"", {}, false,
       [](CommandLine& line, const std::string&) { line.global.blockErrors = true; }},
      {"--no-filter", nullptr, K::Flag, "", "keep weak file systems", {}, false,
       [](CommandLine& line, const std::string&) { line.global.noFilter = true; }},
      {"--format", nullptr, K::Text, "text|json", "", {"text", "json"}, false,
       [](CommandLine& line, const std::string& value) { line.global.format = value; }},
      {"--version", nullptr, K::Flag, "", "", {}, true, [](CommandLine& line, const std::string&) { line.version = true; }},
      {"--help", "-h", K::Flag, "", "", {}, true, [](CommandLine& line, const std::string&) { line.help = true; }},
  };
  return table;
}

// The short spelling is compared only when an entry has one. For example, "-h" finds --help, and
// an unknown word returns null.
const GlobalOptionSpec* findGlobalOption(const std::string& name) {
  for (const GlobalOptionSpec& entry : globalOptionTable())
    if (name == entry.name || (entry.shortName && name == entry.shortName)) return &entry;
  return nullptr;
}

// The search matches exact names only: no prefixes and no case folding.
const CommandSpec* findCommand(const std::string& name) {
  for (const CommandSpec& spec : commandTable())
    if (name == spec.name) return &spec;
  return nullptr;
}

// Each command appears as its synopsis, followed by its summary indented by eight spaces.
std::string usageText() {
  std::string text = "usage: tvx [GLOBAL OPTIONS] COMMAND [ARGS]\n\nCommands:\n";
  for (const CommandSpec& spec : commandTable())
    text += std::string("  ") + spec.synopsis + "\n        " + spec.summary + "\n";
  text +=
      "\n"
      "SCAN: --quick | --deep (default), --start LBA, --sectors N, --load FILE, --save FILE\n"
      "\n";
  text += globalOptionsHelp();
  // The same value, 3, covers both a cancelled run and a run that finished with errors.
  text += "\nExit status: 0 success, 1 failure, 2 usage error, 3 cancelled, or done with errors (unreadable sectors, files recovered with errors).\n";
  return text;
}

}  // namespace cli
