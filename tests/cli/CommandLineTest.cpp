/*
 * Checks cli::parseCommandLine on argument vectors without running any command: which calls it
 * accepts, which word its usage error mentions, where global and command options land in
 * CommandLine, and how help and version requests are flagged. It also pins the closing part of
 * cli::usageText() word for word.
 */
#include <gtest/gtest.h>

#include "cli/CommandLine.h"

using cli::CommandLine;

namespace {
// ok is the expected return value; errorPart is looked for only when ok is false.
struct Case {
  std::vector<std::string> args;
  bool ok;
  std::string errorPart;  // a word the usage error must mention
};
}  // namespace

TEST(CommandLine, AcceptsAndRefusesCalls) {
  // Options may come before or after the command name and in --name=value form. --start refuses a
  // negative number and a number with trailing letters, and flags such as --quick and --no-filter
  // refuse a value.
  const std::vector<Case> cases = {
      {{"scan", "disk.img"}, true, ""},
      {{"--yes", "--quiet", "scan", "disk.img", "--quick", "--start", "2048"}, true, ""},
      {{"scan", "disk.img", "--sectors=100"}, true, ""},
      {{"sources"}, true, ""},
      {{"sources", "/dev/sda"}, true, ""},
      {{"view", "a.img", "--fs", "0", "--component", "boot"}, true, ""},
      {{}, false, "no command"},
      {{"frobnicate"}, false, "unknown command"},
      {{"scan"}, false, "missing"},
      {{"scan", "a", "b"}, false, "unexpected"},
      {{"scan", "a", "--quick", "--deep"}, false, "--quick"},
      {{"scan", "a", "--start", "-5"}, false, "--start"},
      {{"scan", "a", "--start", "12x"}, false, "--start"},
      {{"scan", "a", "--start"}, false, "needs a value"},
      {{"scan", "a", "--component", "boot"}, false, "unknown option"},
      {{"--format", "xml", "scan", "a"}, false, "--format"},
      {{"--yes=1", "scan", "a"}, false, "--yes"},
      {{"info", "a"}, false, "missing"},
      {{"ls", "a"}, false, "--fs is missing"},
      {{"view", "a", "--fs", "0"}, false, "--component is missing"},
      {{"scan", "a", "--quick=1"}, false, "takes no value"},
      {{"scan", "a", "--no-filter=1"}, false, "takes no value"},
      {{"scan", "a", "--charset"}, false, "needs a value"},
      {{"scan", "a", "--format=json"}, true, ""},
      {{"-h"}, true, ""},
      {{"--version"}, true, ""},
      // Help and version are whole words, never an option with a value.
      {{"--help=1", "scan", "a"}, false, "unknown option"},
      // Only the commands this build can run are known at all.
      {{"frob", "a"}, false, "unknown command"},
  };
  for (const auto& c : cases) {
    // A fresh CommandLine and error for each case, so nothing from the previous parse carries
    // over; joined only labels failures.
    CommandLine line;
    std::string error;
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(cli::parseCommandLine(c.args, line, error), c.ok) << joined << " -> " << error;
    if (!c.ok) {
      // Only a substring is checked, so the wording around the key word may change.
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << joined << " -> " << error;
    }
  }
}

TEST(CommandLine, CollectsGlobalAndCommandOptions) {
  CommandLine line;
  std::string error;
  ASSERT_TRUE(cli::parseCommandLine({"--driver", "id=r|type=raid0|components=a,b", "--driver=id=j|type=jbod",
                                     "recover", "disk.img", "--fs", "0", "--to", "out", "--dbg", "stderr",
                                     "--format", "json", "--no-filter", "--block-errors", "--", "--odd-name"},
                                    line, error)
      == false);  // recover takes one SOURCE; "--odd-name" after "--" is a second positional
  // The failed parse may have left values in line, so it starts over.
  line = CommandLine();
  // Here ls takes the word after "--" as its one positional. Global options placed after the
  // command name still land in line.global, and both --driver forms are kept in order.
  ASSERT_TRUE(cli::parseCommandLine({"--driver", "id=r|type=raid0|components=a,b", "--driver=id=j|type=jbod",
                                     "ls", "--fs", "0", "--path", "out", "--dbg", "stderr", "--format",
                                     "json", "--no-filter", "--block-errors", "--", "--odd-name"},
                                    line, error))
      << error;
  EXPECT_EQ(line.command, "ls");
  ASSERT_EQ(line.global.drivers.size(), 2u);
  EXPECT_EQ(line.global.drivers[1], "id=j|type=jbod");
  EXPECT_EQ(line.global.dbg.value_or(""), "stderr");
  EXPECT_EQ(line.global.format, "json");
  EXPECT_TRUE(line.global.noFilter);
  EXPECT_TRUE(line.global.blockErrors);
  // Command options are read back by name through value().
  EXPECT_EQ(line.value("--fs"), "0");
  EXPECT_EQ(line.value("--path"), "out");
  ASSERT_EQ(line.positional.size(), 1u);
  EXPECT_EQ(line.positional[0], "--odd-name");
}

// The global options' part of --help, as users and scripts have read it.
TEST(CommandLine, HelpListsTheGlobalOptions) {
  const std::string expected =
      "\nGlobal options:\n"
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
      "Exit status: 0 success, 1 failure, 2 usage error, 3 cancelled, or done with errors (unreadable sectors, files recovered with errors).\n";
  const std::string help = cli::usageText();
  // Guards the substr below: if help were shorter, size() minus expected.size() would wrap around
  // and substr would throw.
  ASSERT_GE(help.size(), expected.size());
  EXPECT_EQ(help.substr(help.size() - expected.size()), expected);
}

TEST(CommandLine, HelpAndVersionAreRequestsNotCommands) {
  struct Case {
    std::vector<std::string> args;
    bool help, version;
  };
  const Case cases[] = {
      {{"-h"}, true, false},
      {{"scan", "--help"}, true, false},
      {{"--version"}, false, true},
      {{"--", "--help"}, false, false},  // after "--" a word is no option
  };
  for (const Case& c : cases) {
    CommandLine line;
    std::string error;
    // The return value is not checked, only the flags, so --help counts even after the command
    // name.
    cli::parseCommandLine(c.args, line, error);
    // Labels each failure with the case's last word.
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.version, c.version);
  }
}
