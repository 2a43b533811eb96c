#include "recover/ParserRecover.h"

#include "main/Intl.h"
#include "main/Text.h"

namespace tree {

ParserRecover::ParserRecover(Map& map, std::ostream& reportStream, Recoverer& recoverer,
                             FrTreeInterface* userInterface)
    : ParserReport(map, reportStream, false, userInterface), recoverer_(recoverer), select_(map, "") {}

void ParserRecover::askToContinue(const Recoverer::Exception& failure) {
  if (dontAsk) return;
  const std::string text = std::string(failure.what()) + "\n" + _("Do you want to continue?");
  const int answer =
      userInterface_ ? userInterface_->message(true, text, true, _("_Don't ask me again")) : kMessageNotYes;
  if (answer & kMessageNotYes) throw InterruptedException();
  if (answer & kMessageChecked) dontAsk = true;
}

namespace {

// A sink's message on one line for the report: the line in parentheses names
// the file, which the report line already shows.
std::string failureReason(const std::string& message) {
  std::string reason;
  size_t start = 0;
  while (start <= message.size()) {
    size_t end = message.find('\n', start);
    if (end == std::string::npos) end = message.size();
    const std::string line = message.substr(start, end - start);
    if (!line.empty() && line.front() != '(') reason += (reason.empty() ? "" : ": ") + line;
    start = end + 1;
  }
  return reason;
}

// Whether saved is pathText of path followed by name, told without building
// that text: the comparison runs once per recovered file.
bool isOwnPath(const std::string& saved, const PathList& path, const std::string& name) {
  size_t at = 0;
  auto follows = [&](const std::string& part) {
    // pathText puts a separator only after text that is not empty.
    if (at > 0) {
      if (at >= saved.size() || saved[at] != '/') return false;
      ++at;
    }
    if (saved.compare(at, part.size(), part) != 0) return false;
    at += part.size();
    return true;
  };
  for (const std::string& part : path) {
    if (!follows(part)) return false;
  }
  return follows(name) && at == saved.size();
}

}  // namespace

void ParserRecover::reportNotRecovered(const std::string& why, const std::string& kept) {
  stream_ << " (" << why;
  if (!kept.empty()) stream_ << "; " << formatText(_("what was written is kept as %1"), displayText(kept));
  stream_ << ")\n";
  ++failedFiles;
}

ParserRecover::Outcome ParserRecover::recoverFile(MapIterator& iterator, const PathList& path) {
  try {
    const RecoveryResult result = iterator.recover(recoverer_, path);
    if (!result.written()) {
      reportNotRecovered(std::string(_("not recovered")) + ": " + result.reason(), recoverer_.abandonFile());
      return Outcome::Failed;
    }
    return result.whole() ? Outcome::Whole : Outcome::WithErrors;
  } catch (const Recoverer::Exception& failure) {
    reportNotRecovered(std::string(_("not recovered")) + ": " + displayText(failureReason(failure.what())),
                       recoverer_.abandonFile());
    if (dynamic_cast<const Recoverer::DestinationFull*>(&failure)) {
      destinationFull = true;
      throw InterruptedException();
    }
    askToContinue(failure);
    return Outcome::Failed;
  } catch (const InterruptedException&) {
    reportNotRecovered(_("stopped before it was complete"), recoverer_.abandonFile());
    throw;
  }
}

bool ParserRecover::inSystemPart(const MapIterator& iterator) const {
  return (!systemFolders_.empty() && systemFolders_.back()) || iterator.isSystem();
}

bool ParserRecover::shouldDescend(MapIterator& iterator) {
  if (!iterator.isSelected()) return false;
  const bool system = inSystemPart(iterator);
  // The user's pass never enters a system folder; the system's pass enters
  // the user's folders too, for the system files among their entries.
  if (system && pass_ == Pass::User) return false;
  systemFolders_.push_back(system);
  return true;
}

void ParserRecover::afterDirectory(MapIterator&, ParseCountsPair&) {
  if (!systemFolders_.empty()) systemFolders_.pop_back();
}

void ParserRecover::visitEntries(MapIterator& iterator, const PathList& path, ParseCountsPair& counts) {
  bool headingWritten = false;
  do {
    if (!iterator.isSelected()) continue;
    if (inSystemPart(iterator) != (pass_ == Pass::System)) continue;
    if (iterator.isDirectory()) {
      try {
        recoverer_.enterDirectory(iterator.name(), path);
      } catch (const Recoverer::Exception& failure) {
        askToContinue(failure);
      }
      ++counts[0].folders;
      continue;
    }
    if (!headingWritten) {
      writeHeading(path);
      headingWritten = true;
    }
    stream_ << entryLine(iterator, false);
    const EntryProblem problem = iterator.problem();
    if (problem.unrecoverable) {
      // Nothing may be written under this name: the bytes there are another file's.
      reportNotRecovered(std::string(_("not recovered")) + ": " + problem.text, std::string());
      continue;
    }
    const size_t writtenBefore = recoverer_.writtenFiles.size();
    // A file that fails before it reaches the sink must not show the last file's volumes or holes.
    recoverer_.volumeCount = 0;
    recoverer_.holeBytes = 0;
    const Outcome outcome = recoverFile(iterator, path);
    // A file not written (failed, or stopped by the user) is listed with its
    // reason but not counted in the folder's and the report's totals.
    if (outcome == Outcome::Failed) continue;
    counts[0].addFile(iterator.size());
    if (recoverer_.writtenFiles.size() > writtenBefore) {
      // Named as it was saved when that is not its own path: a name taken
      // on the Destination, characters the Destination cannot hold.
      const std::string& saved = recoverer_.writtenFiles[writtenBefore];
      if (!isOwnPath(saved, path, iterator.name())) stream_ << formatText(_(" (saved as %1)"), displayText(saved));
    }
    if (recoverer_.volumeCount > 0) {
      stream_ << _(" (split file)");
      ++splitFiles;
    }
    if (recoverer_.holeBytes > 0)
      stream_ << formatText(_(" (sparse file: %1 left as holes)"), formatSize(recoverer_.holeBytes));
    if (outcome == Outcome::Whole) {
      // Only what came back whole is unticked, so a second run retries the rest.
      select_.select(iterator.ref(), false, nullptr);
    } else {
      stream_ << _(" (recovered with errors)");
      ++errorFiles;
    }
    if (!problem.text.empty()) stream_ << " (" << problem.text << ")";
    recovered.addFile(iterator.size());
    stream_ << "\n";
  } while (iterator.next());
  if (headingWritten) writeSummary(counts[0]);
}

void ParserRecover::run() {
  splitFiles = 0;
  errorFiles = 0;
  recovered = ParseCounts{};
  failedFiles = 0;
  interrupted = false;
  destinationFull = false;
  ParseCountsPair counts{};
  try {
    for (const Pass pass : {Pass::User, Pass::System}) {
      pass_ = pass;
      systemFolders_.clear();
      // The caller attaches the progress window it shares with the sink.
      walkWholeTree(N_("Recovering Files"), nullptr, true, counts);
    }
  } catch (const InterruptedException&) {
    interrupted = true;
    if (destinationFull) stream_ << "\n\n*** " << _("The Destination is full") << " ***\n";
    else writeInterrupted();
  }
  recovered.folders = counts[0].folders;
  writeTotal(counts[0]);
}

}  // namespace tree
