// The text listing of a tree ("Structural Listing") and the selection walker.
#include <ctime>

#include "main/Intl.h"
#include "main/Text.h"
#include "tree/Parser.h"

namespace tree {

namespace {
// check() runs once per this many listed lines, not on every entry.
constexpr int kEntriesPerCheck = 100;

size_t utf8Length(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string rightAlign(const std::string& text, size_t width) {
  const size_t length = utf8Length(text);
  // Pads on the left by display length; text already at or over width is returned unchanged.
  return length >= width ? text : std::string(width - length, ' ') + text;
}
}  // namespace

ParserReport::ParserReport(Map& map, std::ostream& stream, bool addressMode, FrTreeInterface* userInterface)
    : Parser(map), stream_(stream), addressMode_(addressMode), userInterface_(userInterface) {}

namespace {
// "Deleted: Possible FAT SE": what the browser's status column says.
std::string statusText(MapIterator& iterator) {
  std::string text;
  if (iterator.isDeleted()) text += std::string(_("Deleted")) + ": ";
  std::string status;
  iterator.status(status, true);
  text += status;
  if (iterator.hasUnreadable()) text += std::string(" ") + _("SE");
  return text;
}
}  // namespace

std::string ParserReport::entryLine(MapIterator& iterator, bool addressMode, bool withStatus) {
  // A name from the Source may carry control characters or reordering marks
  // that would split the line or disguise the name.
  std::string line = displayText(iterator.name());
  const size_t length = utf8Length(line);
  // Names under 32 code points are padded to 32 columns: 10 code points get 22 spaces, then the
  // separator.
  if (length <= 31) line.append(32 - length, ' ');
  line += " ";
  line += rightAlign(iterator.isDirectory() ? std::string(_("<DIR>")) : std::to_string(iterator.size()), 10);
  line += " ";
  if (!addressMode) {
    const uint32_t time = iterator.time();
    // TIME_UNKNOWN becomes time_t(-1) for the formatter.
    line += formatTimeOrInvalid(time == TIME_UNKNOWN ? time_t(-1) : time_t(time));
    if (withStatus) line += "  " + statusText(iterator);
    return line;
  }
  const uint64_t lba = iterator.lba();
  line += rightAlign(std::to_string(iterator.address()), 10) + " / ";
  line += rightAlign(lba == NONE64 ? std::string(_("Invalid")) : std::to_string(lba), 10) + " ";
  // Address mode always ends with the status, whatever withStatus says.
  return line + statusText(iterator);
}

void ParserReport::writeHeading(const PathList& path) {
  // Paths are written with a leading slash, so the root directory heading reads "/".
  stream_ << "\n" << _("Directory of") << " " << "/" << displayText(pathText(path)) << "\n\n";
}

void ParserReport::writeSummary(const ParseCounts& counts) { stream_ << "\t" << countsText(counts) << "\n"; }

void ParserReport::writeInterrupted() { stream_ << "\n\n*** " << _("Interrupted") << " ***\n"; }

void ParserReport::writeTotal(const ParseCounts& counts) {
  const std::string rule(16, '=');
  stream_ << "\n" << rule << " " << _("Total") << " " << rule << "\n";
  writeSummary(counts);
}

void ParserReport::visitEntries(MapIterator& iterator, const PathList& path, ParseCountsPair& counts) {
  writeHeading(path);
  int lines = 0;
  do {
    stream_ << entryLine(iterator, addressMode_, showStatus_) << "\n";
    if (iterator.isDirectory())
      ++counts[0].folders;
    else
      counts[0].addFile(iterator.size());
    // A Cancel thrown by check skips this directory's summary; run then writes the interrupted
    // marker.
    if (++lines % kEntriesPerCheck == 0) check();
  } while (iterator.next());
  // counts belongs to a fresh frame here, so the summary covers only this directory's own entries;
  // sub-directories add theirs afterwards.
  writeSummary(counts[0]);
}

void ParserReport::run() {
  ParseCountsPair counts{};
  try {
    walkWholeTree(N_("Creating Report"), userInterface_, true, counts);
  } catch (const InterruptedException&) {
    // The total still follows, with whatever was counted before the Cancel.
    writeInterrupted();
  }
  writeTotal(counts[0]);
}

void ParserReport::runBelow(ElemRef directory) {
  ParseCountsPair counts{};
  IteratorHandle it = createIterator(*map_, directory, true, false);
  try {
    walkBelow(*it, N_("Creating Report"), userInterface_, counts);
  } catch (const InterruptedException&) {
    writeInterrupted();
  }
  writeTotal(counts[0]);
}

// ---- ParserSelect ----

ParserSelect::ParserSelect(Map& map, const std::string& mask) : Parser(map), mask_(mask), pattern_(mask) {}

void ParserSelect::visitEntries(MapIterator& iterator, const PathList&, ParseCountsPair& counts) {
  do {
    // Only files take the tick; directory ticks are derived in afterDirectory.
    if (iterator.isDirectory()) continue;
    if (mask_.empty() || pattern_.matches(iterator.name())) iterator.setSelected(value_);
    // Every ticked file counts, whether matched by the mask or ticked before.
    if (iterator.isSelected()) counts[1].addFile(iterator.size());
  } while (iterator.next());
}

void ParserSelect::afterDirectory(MapIterator& iterator, ParseCountsPair& counts) {
  // A directory is ticked exactly when a ticked file was counted below it.
  iterator.setSelected(counts[1].files > 0);
  if (iterator.isSelected()) ++counts[1].folders;
}

// When unticking, only ticked directories are walked.
bool ParserSelect::shouldDescend(MapIterator& iterator) { return value_ || iterator.isSelected(); }

bool ParserSelect::select(ElemRef ref, bool value, FrTreeInterface* userInterface) {
  value_ = value;
  IteratorHandle iterator = createIterator(*map_, ref, true, false);
  const bool old = iterator->isSelected();
  bool tick = value;
  // For a directory the walk decides: its new tick is whether a ticked file was counted below, a
  // Cancel included.
  if (iterator->isDirectory()) {
    ParseCountsPair counts{};
    try {
      walkBelow(*iterator, N_("Selecting Files"), userInterface, counts);
    } catch (const InterruptedException&) {
    }
    tick = counts[1].files > 0;
  }
  if (tick != old) {
    iterator->setSelected(tick);
    updateAncestors(*iterator, tick);
  }
  return tick;
}

namespace {
bool siblingTicked(const MapIterator& iterator) {
  IteratorHandle probe = iterator.clone();
  // Scans both directions from clones, so the cursor given stays put; only eligible siblings are
  // looked at.
  while (probe->previous())
    if (probe->isSelected()) return true;
  probe = iterator.clone();
  while (probe->next())
    if (probe->isSelected()) return true;
  return false;
}
}  // namespace

// Each step either stops or flips one tick towards `tick`, which can only turn
// from false to true, so even a loop of parents ends.
void ParserSelect::updateAncestors(MapIterator& iterator, bool tick) {
  for (;;) {
    // An unticked entry still leaves its parent ticked when any sibling is ticked.
    if (!tick) tick = siblingTicked(iterator);
    // Stops at the top or at the first parent whose tick already matches.
    if (!iterator.toParent() || iterator.isSelected() == tick) return;
    iterator.setSelected(tick);
  }
}

}  // namespace tree
