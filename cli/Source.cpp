/*
 * Opens the Source a command names, and turns each reason it cannot be opened into one sentence.
 * That sentence is shown once through the terminal and also handed back to the caller. openSource
 * wraps the terminal in RememberingInterface, so a message the reader shows during opening can be
 * returned as the error text without being shown again. refuseIfOnSource keeps output paths off
 * the Source, and programConfig holds the one Config of the process.
 */
#include "cli/Source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "main/Intl.h"
#include "main/Text.h"
#include "storage/VirtualDriver.h"
#include "storage/linux/SourceGuard.h"

namespace cli {

namespace {

// Passes the engine's messages on to the terminal and keeps the last one, so
// the caller learns why opening failed without the text being shown twice.
class RememberingInterface : public FrTreeInterface {
 public:
  // terminal may be null; messages are then only remembered, and createProgress gives null.
  explicit RememberingInterface(FrTreeInterface* terminal) : terminal_(terminal) {}
  int message(bool question, const std::string& text, bool defaultNo, const char* checkText) override {
    // The text is kept before it is forwarded, so last holds it even when there is no terminal.
    last = text;
    return terminal_ ? terminal_->message(question, text, defaultNo, checkText) : 0;
  }
  std::shared_ptr<ProgressBoxIC> createProgress(const std::string& title) override {
    return terminal_ ? terminal_->createProgress(title) : nullptr;
  }
  std::string last;

 private:
  FrTreeInterface* terminal_;
};

// The sentence for a Source that cannot be opened; source is the name given.
std::string problemText(const session::SourceOpening& opening, const std::string& source) {
  using session::SourceProblem;
  // Problems that carry a system error word it with strerror; EACCES gets its own sentence that
  // tells how to get read access.
  switch (opening.problem) {
    case SourceProblem::Missing:
      return formatText(_("Cannot open the Source %1: %2."), source, std::strerror(opening.systemError));
    case SourceProblem::Folder:
      return formatText(_("The Source %1 is a folder; give a disk, a partition or an image file."), source);
    case SourceProblem::NotDiskOrImage:
      return formatText(_("The Source %1 is not a disk, a partition or an image file."), source);
    case SourceProblem::Unreadable:
      if (opening.systemError == EACCES)
        return formatText(_("Cannot read the Source %1: permission denied. Run tvx as root, or as a user who may "
                            "read it."),
                          source);
      return formatText(_("Cannot read the Source %1: %2."), source, std::strerror(opening.systemError));
    case SourceProblem::BarInName:
      return formatText(_("%1: a Source name cannot contain \"|\""), source);
    case SourceProblem::Empty:
      return formatText(_("%1: the Source is empty"), source);
    case SourceProblem::NoWholeSector:
      return formatText(_("%1: the Source holds no whole sector (%2 bytes)"), source, std::to_string(opening.bytes));
    // None and NotBuilt give an empty string: the first is no problem at all, and for the second
    // the reader has already shown its own message.
    case SourceProblem::None:
    case SourceProblem::NotBuilt:
      break;
  }
  return std::string();
}

}  // namespace

bool refuseIfOnSource(const std::string& path, const std::string& what, const Context& context) {
  // Without a positional argument no Source is named, so no path can write to it.
  if (context.line.positional.empty()) return false;
  std::string why;
  if (!writesToSource(path, sourcePaths(context.line.positional[0], context.line.global.drivers), why,
                      systemSourceRoots()))
    return false;
  // The sentence is shown here, so a caller only has to stop when this returns true.
  std::fprintf(stderr, "tvx: %s\n", formatText(_("%1 %2 cannot be written: %3"), what, path, why).c_str());
  return true;
}

Config& programConfig() {
  // A function-local static is built on the first call, and every caller gets that same object.
  static Config config;
  return config;
}

std::shared_ptr<Driver> openSource(const std::string& source, const Context& context, std::string& error) {
  RememberingInterface window(context.terminal);
  // window stands between the engine and the terminal for the whole opening, so the last message
  // shown is still at hand afterwards.
  const session::SourceOpening opening = session::openNamedSource(source, context.line.global.drivers, &window);
  if (opening.driver) return opening.driver;
  // The reader's own failure has been shown already.
  if (opening.problem == session::SourceProblem::NotBuilt) {
    error = window.last;
    return nullptr;
  }
  // Every problem other than NotBuilt is worded here and shown through window, which forwards it
  // to the terminal when there is one and so shows it exactly once.
  error = problemText(opening, source);
  window.message(false, error, false, nullptr);
  return nullptr;
}

}  // namespace cli
