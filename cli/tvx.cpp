// tvx: the command-line front end over the recovery engine.
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Source.h"
#include "cli/Terminal.h"
#include "main/DebugLog.h"
#include "main/Errors.h"
#include "main/Intl.h"
#include "main/InterfaceCallback.h"
#include "main/ProgramInit.h"
#include "main/Settings.h"
#include "main/Text.h"
#include "storage/VirtualDriver.h"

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

// A debug log file may replace an earlier log, never anything else, and never the Source.
bool debugLogTargetUsable(const cli::Context& context) {
  const std::string& sink = *context.line.global.dbg;
  if (sink == "null" || sink == "stderr" || sink == "ostringstream") return true;
  struct stat info {};
  if (::lstat(sink.c_str(), &info) == 0) {
    std::string head;
    std::ifstream in(sink, std::ios::binary);
    if (S_ISREG(info.st_mode)) std::getline(in, head);
    if (!S_ISREG(info.st_mode) || (info.st_size > 0 && head.rfind("main(", 0) != 0)) {
      std::fprintf(stderr, "tvx: %s\n",
                   formatText(_("--dbg %1: the file exists and is no debug log; it is left as it is."), sink).c_str());
      return false;
    }
  }
  return !cli::refuseIfOnSource(sink, "--dbg", context);
}

// What the user reads when something failed inside tvx: never the internal
// tag (that is in the debug log), always how to get a log to send.
void reportInternalFault(const cli::Context& context, const std::exception& failure) {
  DebugLog() << "main(98): " << "Exception: " << failure.what() << "\n";
  const bool logged = context.line.global.dbg && *context.line.global.dbg != "null";
  std::fprintf(stderr, "tvx: %s\n",
               logged ? formatText(_("An internal error stopped the command; the debug log %1 tells what "
                                     "happened. Please send it with your report."),
                                   *context.line.global.dbg)
                            .c_str()
                      : _("An internal error stopped the command. Run the same command again with --dbg FILE "
                          "and send FILE with your report."));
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

  if (context.line.global.dbg && !debugLogTargetUsable(context)) return cli::kExitFailure;
  // Without --dbg the log is not kept: a long scan would otherwise grow it in memory.
  selectDebugSink(context.line.global.dbg ? context.line.global.dbg->c_str() : "null");
  DebugLog() << "main(20): " << "Tolvex" << " (revision " << TOLVEX_REVISION << ")" << "\n";
  if (!programInit(cli::programConfig(), argc, argv)) {
    DebugLog() << "main(23)" << "\n";
    std::fprintf(stderr, "tvx: start-up failed\n");
    return cli::kExitFailure;
  }
  if (!applyPreferences(context.line.global)) return cli::kExitUsage;
  // The readers take the first line of an id: a second one would never be read,
  // and the person meant one of the two.
  const std::string repeated = repeatedDriverId(context.line.global.drivers);
  if (!repeated.empty()) {
    std::fprintf(stderr, "tvx: %s\n",
                 formatText(_("--driver: two lines have the id %1; give each driver line its own id."), repeated)
                     .c_str());
    return cli::kExitUsage;
  }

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
  } catch (const std::exception& failure) {
    reportInternalFault(context, failure);
    return cli::kExitFailure;
  }
}
