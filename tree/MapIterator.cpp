/*
 * A cursor that stands on one entry of one map node, held as a node key plus index, and moves
 * among that node's entries, down into a directory's child node and up to the directory's entry in
 * the parent node. Moves skip entries failing the visibleOnly and directoriesOnly settings and
 * leave the position unchanged when they return false. Accessors, filtering and status all read
 * the current entry through node_ on each call.
 */
#include "tree/MapIterator.h"

#include <stdexcept>

#include "main/DebugLog.h"
#include "main/Errors.h"
#include "main/Intl.h"
#include "tree/Recoverer.h"

namespace tree {

MapIteratorImpl::MapIteratorImpl(Map& map, ElemRef ref, bool visibleOnly, bool directoriesOnly)
    : map_(&map), visibleOnly_(visibleOnly), directoriesOnly_(directoriesOnly) {
  setPosition(ref);
}

bool MapIteratorImpl::eligible(const Elem& elem) const {
  // With both settings off, every entry qualifies.
  return (!visibleOnly_ || elem.has(Elem::VISIBLE)) && (!directoriesOnly_ || elem.isDirectory());
}

void MapIteratorImpl::setPosition(ElemRef ref) {
  Node* node = map_->getNode(ref.key);
  // A missing node throws rather than leave node_ null for the accessors.
  if (!node) throw InternalError("MapIteratorImpl(235)");
  const Node& readOnly = *node;
  const Elem& elem = readOnly.elem(ref.index);
  node_ = node;
  ref_ = ref;
  // An ineligible target is still taken; it only logs, and later moves skip to eligible
  // neighbours.
  if (!eligible(elem))
    DebugLog() << "MapIteratorImpl(246): " << "name: " << elem.Name << ", address: " << elem.Address
               << ", visibleOnly_: " << (visibleOnly_ ? 1 : 0) << ", directoriesOnly_: " << (directoriesOnly_ ? 1 : 0)
               << "\n";
}

bool MapIteratorImpl::hasPrevious() const {
  // The post-decrement test stops after index 0 without wrapping the unsigned counter.
  for (size_t i = ref_.index; i-- > 0;)
    if (eligible(node_->Elems[i])) return true;
  return false;
}

bool MapIteratorImpl::hasNext() const {
  for (size_t i = size_t(ref_.index) + 1; i < node_->count(); ++i)
    if (eligible(node_->Elems[i])) return true;
  return false;
}

bool MapIteratorImpl::previous() {
  for (size_t i = ref_.index; i-- > 0;) {
    if (eligible(node_->Elems[i])) {
      // Example: at index 5 with entries 4 and 3 ineligible, the cursor lands on 2.
      ref_.index = uint32_t(i);
      return true;
    }
  }
  return false;
}

bool MapIteratorImpl::next() {
  for (size_t i = size_t(ref_.index) + 1; i < node_->count(); ++i) {
    if (eligible(node_->Elems[i])) {
      ref_.index = uint32_t(i);
      return true;
    }
  }
  return false;
}

bool MapIteratorImpl::toFirstChild() {
  const Elem current = elem();
  // A directory entry of TO link kind is never entered.
  if (!current.isDirectory() || current.linkKind() == Elem::TO) return false;
  Node* child = map_->getNode(current.Address);
  if (!child) throw InternalError("MapIteratorImpl(319)");
  for (size_t i = 0; i < child->count(); ++i) {
    if (eligible(child->Elems[i])) {
      node_ = child;
      // The child node's key is the directory entry's Address.
      ref_ = ElemRef{current.Address, uint32_t(i)};
      return true;
    }
  }
  return false;
}

bool MapIteratorImpl::toParent() {
  const uint64_t parentKey = node_->Parent;
  if (parentKey == KEY_NONE) return false;
  Node* parent = map_->getNode(parentKey);
  if (!parent) throw InternalError("MapIteratorImpl(293)");
  for (size_t i = 0; i < parent->count(); ++i) {
    const Elem& e = parent->Elems[i];
    // The entry above is the parent node's directory whose Address is this node's key, skipping TO
    // links; being a directory, it already satisfies directoriesOnly_.
    if (e.isDirectory() && e.Address == ref_.key && e.linkKind() != Elem::TO &&
        (!visibleOnly_ || e.has(Elem::VISIBLE))) {
      node_ = parent;
      ref_ = ElemRef{parentKey, uint32_t(i)};
      return true;
    }
  }
  return false;
}

bool MapIteratorImpl::hasParent() {
  // Tries the move on a copy so this cursor keeps its position.
  MapIteratorImpl probe(*this);
  return probe.toParent();
}

bool MapIteratorImpl::hasChild() {
  MapIteratorImpl probe(*this);
  return probe.toFirstChild();
}

RecoveryResult MapIteratorImpl::recover(Recoverer& recoverer, const std::vector<std::string>& path) {
  const Elem current = elem();  // the map may move entries while it reads
  return map_->recoverElem(recoverer, path, current);
}

int MapIteratorImpl::readData(void* buffer, uint32_t length, uint64_t offset) {
  const Elem current = elem();
  return map_->readElemData(current, buffer, length, offset);
}

uint64_t MapIteratorImpl::lba() {
  const uint64_t address = elem().Address;
  // Addresses above LAST_REAL_ADDRESS give NONE64 without asking the map.
  return address > LAST_REAL_ADDRESS ? NONE64 : map_->elemLba(address);
}

bool MapIteratorImpl::failsPair(bool has, int flags, int hideBit, int onlyBit) {
  // Example: with FILTER_ONLY_SYSTEM set any non-system entry fails, and with FILTER_HIDE_SYSTEM
  // set any system entry fails.
  return has ? (flags & hideBit) != 0 : (flags & onlyBit) != 0;
}

bool MapIteratorImpl::passesFilter(int flags) const {
  const Elem& e = elem();
  // Directories always pass here; ParserFilter::afterDirectory sets theirs from their contents.
  if (e.isDirectory()) return true;
  const int link = e.linkKind();
  // The three link pairs are exclusive by kind, so setting two of their only bits fails every
  // file.
  return !failsPair(e.has(Elem::HAS_UNREADABLE), flags, FILTER_HIDE_UNREADABLE, FILTER_ONLY_UNREADABLE) &&
         !failsPair(e.has(Elem::SYSTEM), flags, FILTER_HIDE_SYSTEM, FILTER_ONLY_SYSTEM) &&
         !failsPair(e.has(Elem::DELETED), flags, FILTER_HIDE_DELETED, FILTER_ONLY_DELETED) &&
         !failsPair(link == Elem::TO, flags, FILTER_HIDE_STATUS1, FILTER_ONLY_STATUS1) &&
         !failsPair(link == Elem::FROM, flags, FILTER_HIDE_STATUS2, FILTER_ONLY_STATUS2) &&
         !failsPair(link == Elem::GOOD, flags, FILTER_HIDE_STATUS3, FILTER_ONLY_STATUS3);
}

int MapIteratorImpl::status(std::string& text, bool wantText) const {
  // An unknown link kind ends like TO with STATUS_INVALID, but with no status word.
  int code = STATUS_INVALID;
  const char* word = nullptr;
  switch (elem().linkKind()) {
    case Elem::GOOD:
      code = STATUS_VALID, word = N_("Valid");
      break;
    case Elem::FROM:
      code = STATUS_FOUND, word = N_("Found");
      break;
    case Elem::TO:
      word = N_("Invalid");
      break;
    default:
      break;
  }
  if (wantText) {
    text = word ? _(word) : "";
    appendProblem(text);
  }
  return code;
}

void MapIteratorImpl::appendProblem(std::string& text) const {
  const std::string why = problem().text;
  // E.g. "Found (reason)", or just "(reason)" when there is no status word.
  if (!why.empty()) text += (text.empty() ? "" : " ") + ("(" + why + ")");
}

// The clone shares map_ and node_: its moves leave this cursor in place, but flag changes show in
// both.
IteratorHandle MapIteratorImpl::clone() const { return std::make_shared<MapIteratorImpl>(*this); }

IteratorHandle Map::createIterator(ElemRef ref, bool visibleOnly, bool directoriesOnly) {
  return std::make_shared<MapIteratorImpl>(*this, ref, visibleOnly, directoriesOnly);
}

std::vector<StatusFilter> linkStatusFilters() {
  return {
      {FILTER_HIDE_STATUS3, FILTER_ONLY_STATUS3, N_("Good Files"), "valid"},
      {FILTER_HIDE_STATUS2, FILTER_ONLY_STATUS2, N_("Found Files"), "found"},
      {FILTER_HIDE_DELETED, FILTER_ONLY_DELETED, N_("Deleted Files"), "deleted"},
      {FILTER_HIDE_SYSTEM, FILTER_ONLY_SYSTEM, N_("System Files"), "system"},
      {FILTER_HIDE_STATUS1, FILTER_ONLY_STATUS1, N_("Invalid Files"), "invalid"},
      {FILTER_HIDE_UNREADABLE, FILTER_ONLY_UNREADABLE, N_("Files With Sector Errors"), "errors"},
  };
}

// Same six pairs and order as linkStatusFilters.
std::vector<FilterRow> linkFilterRows() {
  return {
      {N_("_Good Files"), FILTER_HIDE_STATUS3, FILTER_ONLY_STATUS3},
      {N_("_Found Files"), FILTER_HIDE_STATUS2, FILTER_ONLY_STATUS2},
      {N_("_Deleted Files"), FILTER_HIDE_DELETED, FILTER_ONLY_DELETED},
      {N_("_System Files"), FILTER_HIDE_SYSTEM, FILTER_ONLY_SYSTEM},
      {N_("_Invalid Files"), FILTER_HIDE_STATUS1, FILTER_ONLY_STATUS1},
      {N_("Files With Sector _Errors"), FILTER_HIDE_UNREADABLE, FILTER_ONLY_UNREADABLE},
  };
}

StatusGrade linkStatusGrade(int code, bool deleted) {
  // A deleted file's record may be reused any time: one grade lower.
  if (code == STATUS_VALID) return deleted ? GRADE_GOOD : GRADE_EXCELLENT;
  // Found entries start one grade below valid ones; any other code is unrecoverable, deleted or
  // not.
  if (code == STATUS_FOUND) return deleted ? GRADE_POSSIBLE : GRADE_GOOD;
  return GRADE_UNRECOVERABLE;
}

IteratorHandle createIterator(Map& map, ElemRef ref, bool visibleOnly, bool directoriesOnly) {
  return map.createIterator(ref, visibleOnly, directoriesOnly);
}

}  // namespace tree
