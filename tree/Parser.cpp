/*
 * Runs whole-tree operations as walks: walkBelow enters a directory's first child and calls walk,
 * which keeps its own stack of frames, one per entered directory with its own counts. For each
 * directory, visitEntries sees its entries first, then walk rescans them to descend into
 * sub-directories, and on leaving calls afterDirectory and adds the frame's counts to the
 * enclosing one.
 */
#include "tree/Parser.h"

#include <algorithm>

#include "main/Intl.h"
#include "main/Text.h"

namespace tree {

std::string countsText(const ParseCounts& counts) {
  return formatSize(counts.bytes) + " - " + formatThousands(int64_t(counts.files)) + " " + _("file(s)") + " " +
         formatThousands(int64_t(counts.folders)) + " " + _("folder(s)");
}

std::string pathText(const PathList& path) {
  std::string text;
  for (const std::string& name : path) {
    if (!text.empty()) text += "/";
    text += name;
  }
  return text;
}

PathList pathOf(const MapIterator& iterator) {
  PathList path;
  IteratorHandle up = iterator.clone();
  std::set<uint64_t> seen{up->ref().key};
  // Stops below the KEY_TOP node, so the root entry's name never enters the path; a repeated key
  // ends a parent loop.
  while (up->toParent() && up->ref().key != KEY_TOP) {
    path.push_back(up->name());
    if (!seen.insert(up->ref().key).second) break;  // a loop of parents
  }
  std::reverse(path.begin(), path.end());
  return path;
}

void Parser::setInterfaceCallback(InterfaceCallback* callback) {
  UsesInterfaceCallback::setInterfaceCallback(callback);
  map_->setInterfaceCallback(callback);
}

void Parser::visitEntries(MapIterator&, const PathList&, ParseCountsPair&) {}
void Parser::afterDirectory(MapIterator&, ParseCountsPair&) {}
bool Parser::shouldDescend(MapIterator&) { return true; }

namespace {
void addCounts(ParseCountsPair& to, const ParseCountsPair& from) {
  to[0] += from[0];
  to[1] += from[1];
}

// Back on the entry of a directory after its walk. Preparing nodes below may
// have re-sorted the parent, so the entry is found again by its address.
void returnTo(MapIterator& iterator, ElemRef entry, uint64_t childKey) {
  // The climb is trusted only when it lands in the saved entry's node on an entry addressing the
  // child.
  if (iterator.toParent() && iterator.ref().key == entry.key && iterator.address() == childKey) return;
  iterator.setPosition(entry);
}
}  // namespace

void Parser::openDirectory(MapIterator& iterator, PathList& path, ParseCountsPair& counts) {
  if (hasInterfaceCallback()) {
    setText(kProgressMain, pathText(path));
    check();
  }
  const ElemRef first = iterator.ref();
  visitEntries(iterator, path, counts);
  // visitEntries advances the iterator, so it is put back for walk's own scan.
  iterator.setPosition(first);
}

// Iterative, so that a hostile volume nesting directories without end cannot
// exhaust the stack; a node reached a second time (cross-links, loops) is not
// walked again.
void Parser::walk(MapIterator& iterator, PathList& path, ParseCountsPair& counts) {
  struct Frame {
    ElemRef entry;
    uint64_t key;
    ParseCountsPair counts{};
  };
  std::vector<Frame> frames;
  auto current = [&]() -> ParseCountsPair& { return frames.empty() ? counts : frames.back().counts; };
  bool interrupted = false;
  bool entering = true;
  for (;;) {
    bool examine = false;
    if (entering) {
      entering = false;
      try {
        openDirectory(iterator, path, current());
        examine = true;
      } catch (const InterruptedException&) {
        interrupted = true;
      }
    } else if (!interrupted && iterator.next()) {
      examine = true;
    }
    if (examine) {
      if (!iterator.isDirectory() || !shouldDescend(iterator)) continue;
      path.push_back(iterator.name());
      const ElemRef entry = iterator.ref();
      const uint64_t key = iterator.address();
      // A node already walked, or a directory with no eligible child, is not entered.
      if (!entered_.count(key) && iterator.toFirstChild()) {
        entered_.insert(key);
        frames.push_back(Frame{entry, key});
        entering = true;
        continue;
      }
      ParseCountsPair none{};
      // Its counts are zeroed and then dropped, so it adds nothing to its parent's totals.
      afterDirectory(iterator, none);
      path.pop_back();
      continue;
    }
    // The directory is done (or the walk was cancelled): back to its entry.
    if (frames.empty()) break;
    Frame done = std::move(frames.back());
    frames.pop_back();
    // The iterator is left in the finished child node, so it goes back to the directory entry
    // before afterDirectory and the sibling scan.
    returnTo(iterator, done.entry, done.key);
    try {
      afterDirectory(iterator, done.counts);
    } catch (const InterruptedException&) {
      interrupted = true;
    }
    addCounts(current(), done.counts);
    path.pop_back();
  }
  // The Cancel propagates only after every frame is unwound.
  if (interrupted) throw InterruptedException();
}

bool Parser::walkBelow(MapIterator& iterator, const char* title, FrTreeInterface* ui, ParseCountsPair& counts) {
  const ElemRef entry = iterator.ref();
  const uint64_t key = iterator.address();
  PathList path = pathOf(iterator);
  if (entry.key != KEY_TOP) path.push_back(iterator.name());
  if (!iterator.toFirstChild()) return false;
  // entered_ restarts per run with the directory itself, so a loop back to it is not walked.
  entered_.clear();
  entered_.insert(key);
  struct Detach {
    Parser* parser;
    ~Detach() {
      if (parser) parser->setInterfaceCallback(nullptr);
    }
  };
  std::shared_ptr<ProgressBoxIC> box = ui ? ui->createProgress(_(title)) : nullptr;
  if (box) setInterfaceCallback(box.get());
  // Declared after box, so the callback is detached before box is released, on return or throw.
  Detach detach{box ? this : nullptr};
  try {
    walk(iterator, path, counts);
  } catch (const InterruptedException&) {
    returnTo(iterator, entry, key);
    throw;
  }
  returnTo(iterator, entry, key);
  return true;
}

bool Parser::walkWholeTree(const char* title, FrTreeInterface* ui, bool visibleOnly, ParseCountsPair& counts) {
  IteratorHandle root = createIterator(*map_, ElemRef{KEY_TOP, 0}, visibleOnly, false);
  return walkBelow(*root, title, ui, counts);
}

// ---- ParserInformation ----

void ParserInformation::run(ParseCountsPair& counts, bool tickedDirectoriesOnly, FrTreeInterface* userInterface) {
  tickedDirectoriesOnly_ = tickedDirectoriesOnly;
  // A Cancel is swallowed, leaving partial totals.
  counts = ParseCountsPair{};
  try {
    walkWholeTree(N_("Collecting Information"), userInterface, true, counts);
  } catch (const InterruptedException&) {
  }
}

void ParserInformation::visitEntries(MapIterator& iterator, const PathList&, ParseCountsPair& counts) {
  do {
    for (int i = 0; i < 2; ++i) {
      // Index 0 counts every entry reached, index 1 only ticked ones.
      if (i == 1 && !iterator.isSelected()) break;
      if (iterator.isDirectory())
        ++counts[i].folders;
      else
        counts[i].addFile(iterator.size());
    }
  } while (iterator.next());
}

bool ParserInformation::shouldDescend(MapIterator& iterator) {
  // With tickedDirectoriesOnly, unticked directories are counted but not walked.
  return !tickedDirectoriesOnly_ || iterator.isSelected();
}

// ---- ParserFilter ----

void ParserFilter::run(FrTreeInterface* userInterface) {
  counts_ = ParseCountsPair{};
  try {
    walkWholeTree(N_("Applying Filter"), userInterface, false, counts_);
  } catch (const InterruptedException&) {
  }
  // The root entry's tick follows whether any ticked file stayed shown.
  MapIteratorImpl root(*map_, ElemRef{KEY_TOP, 0}, false, false);
  root.setSelected(counts_[1].files > 0);
}

void ParserFilter::visitEntries(MapIterator& iterator, const PathList&, ParseCountsPair& counts) {
  do {
    if (iterator.isDirectory()) continue;
    const bool passes = iterator.passesFilter(flags_);
    iterator.setVisible(passes);
    if (!passes) {
      // A hidden file loses its tick and stays out of both totals.
      iterator.setSelected(false);
      continue;
    }
    counts[0].addFile(iterator.size());
    if (iterator.isSelected()) counts[1].addFile(iterator.size());
  } while (iterator.next());
}

void ParserFilter::afterDirectory(MapIterator& iterator, ParseCountsPair& counts) {
  // Example: with FILTER_HIDE_EMPTY_FOLDERS and no shown file below, the directory is hidden.
  const bool visible = !(flags_ & FILTER_HIDE_EMPTY_FOLDERS) || counts[0].files > 0;
  iterator.setVisible(visible);
  if (iterator.isSelected() && counts[1].files == 0) iterator.setSelected(false);
  // These are the directory's own counts, added to its parent afterwards, so it counts itself
  // here.
  if (visible) ++counts[0].folders;
  if (iterator.isSelected()) ++counts[1].folders;
  // Zero folders means it is hidden and no walked sub-directory is shown, so it is collapsed.
  if (counts[0].folders == 0 && iterator.isExpanded()) iterator.setExpanded(false);
}

}  // namespace tree
