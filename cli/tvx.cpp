// tvx: the command-line front end over the recovery engine.
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Source.h"
#include "cli/Terminal.h"
#include "main/DebugLog.h"
#include "main/InterfaceCallback.h"
#include "main/ProgramInit.h"
#include "main/Settings.h"

namespace {

// A name iconv does not know would only show later as names that fail to decode.
bool knownCharset(const std::string& name) {
  GIConv converter = g_iconv_open("UTF-8", name.c_str());
  if (converter == reinterpret_cast<GIConv>(-1)) return false;
  g_iconv_close(converter);
  return true;
}

// The global options that stand for Preferences; Settings exists only once
// start-up has chosen the language, whose defaults these override.
bool applyPreferences(const cli::GlobalOptions& global) {
  Settings& settings = Settings::instance();
  if (!global.charset.empty()) {
    if (!knownCharset(global.charset)) {
      std::fprintf(stderr, "tvx: --charset: unknown character set %s\n", global.charset.c_str());
      return false;
    }
    settings.setOemCharset(global.charset);
  }
  if (global.blockErrors) settings.setReadErrorMode(1);
  if (global.noFilter) settings.setFilterInvalidFileSystems(false);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  cli::Context context;
  std::string error;
  if (!cli::parseCommandLine(args, context.line, error)) {
    std::fprintf(stderr, "tvx: %s\n%s", error.c_str(), cli::usageText().c_str());
    return cli::kExitUsage;
  }
  if (context.line.version) {
    std::printf("tvx (Tolvex) %s\n", TOLVEX_REVISION);
    return cli::kExitOk;
  }
  if (context.line.help) {
    std::fputs(cli::usageText().c_str(), stdout);
    return cli::kExitOk;
  }

  // Without --dbg the log is not kept: a long scan would otherwise grow it in memory.
  selectDebugSink(context.line.global.dbg ? context.line.global.dbg->c_str() : "null");
  DebugLog() << "main(20): " << "Tolvex" << " (revision " << TOLVEX_REVISION << ")" << "\n";
  if (!programInit(cli::programConfig(), argc, argv)) {
    DebugLog() << "main(23)" << "\n";
    std::fprintf(stderr, "tvx: start-up failed\n");
    return cli::kExitFailure;
  }
  if (!applyPreferences(context.line.global)) return cli::kExitUsage;

  cli::TerminalOptions options;
  options.quiet = context.line.global.quiet;
  options.yes = context.line.global.yes;
  options.interactive = isatty(STDIN_FILENO) != 0;
  options.progressTty = isatty(STDERR_FILENO) != 0;
  cli::TerminalInterface terminal(options);
  context.terminal = &terminal;
  cli::installInterruptHandler();

  try {
    return context.line.spec->run(context);
  } catch (const InterruptedException&) {
    DebugLog() << "main(95)" << "\n";
    return cli::kExitCancelled;
  } catch (const std::exception& e) {
    DebugLog() << "main(98): " << "Exception: " << e.what() << "\n";
    std::fprintf(stderr, "tvx: Exception: %s\n", e.what());
    return cli::kExitFailure;
  }
}
