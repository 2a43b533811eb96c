#include "recover/ParserRecover.h"

#include "main/Intl.h"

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

bool ParserRecover::recoverFile(MapIterator& iterator, const PathList& path) {
  try {
    return iterator.recover(recoverer_, path);
  } catch (const Recoverer::Exception& failure) {
    askToContinue(failure);
    return false;
  }
}

void ParserRecover::visitEntries(MapIterator& iterator, const PathList& path, ParseCountsPair& counts) {
  bool headingWritten = false;
  do {
    if (!iterator.isSelected()) continue;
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
    const bool whole = recoverFile(iterator, path);
    if (recoverer_.volumeCount > 0) {
      stream_ << _(" (split file)");
      ++splitFiles;
    }
    if (whole) {
      // Only what came back whole is unticked, so a second run retries the rest.
      select_.select(iterator.ref(), false, nullptr);
    } else {
      stream_ << _(" (recovered with errors)");
      ++errorFiles;
    }
    counts[0].addFile(iterator.size());
    stream_ << "\n";
  } while (iterator.next());
  if (headingWritten) writeSummary(counts[0]);
}

void ParserRecover::run() {
  splitFiles = 0;
  errorFiles = 0;
  interrupted = false;
  ParseCountsPair counts{};
  try {
    // The caller attaches the progress window it shares with the sink.
    walkWholeTree(N_("Recovering Files"), nullptr, true, counts);
  } catch (const InterruptedException&) {
    interrupted = true;
    writeInterrupted();
  }
  writeTotal(counts[0]);
}

}  // namespace tree
