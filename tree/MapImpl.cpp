/*
 * Stores nodes by key and prepares them lazily, level by level. prepareNode creates a missing node
 * through the file system's createNode and attaches it upward, then checks links, then statuses,
 * then sorts, as far as the caller asks. Linking compares each listing entry (TO) with the item's
 * own record (FROM). The listing entry becomes GOOD when the record names this directory as its
 * parent; otherwise the record is placed where it claims to belong, and items left at the root go
 * into "Found". buildLinks drains the queue of newly created nodes round by round, showing each
 * path and letting the user cancel.
 */
#include "tree/MapImpl.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "main/Errors.h"
#include "main/Intl.h"

namespace tree {

MapImpl::MapImpl(uint64_t rootKey, bool bestMatch, bool sortElems)
    : rootKey_(rootKey), sortElems_(sortElems), bestMatch_(bestMatch) {
  // KEY_TOP is stored already sorted and has no parent, so it is never read from the file system.
  // Its single entry is the root, marked GOOD.
  Node top(Node::ELEMS_SORTED, KEY_NONE);
  Elem root(_("ROOT"), rootKey, NONE64, NONE64, TIME_UNKNOWN);
  root.Flags = Elem::DIRECTORY | Elem::VISIBLE;
  root.setLinkKind(Elem::GOOD);
  top.Elems.push_back(root);
  addNode(KEY_TOP, top);
}

void MapImpl::setInterfaceCallback(InterfaceCallback* callback) {
  UsesInterfaceCallback::setInterfaceCallback(callback);
  // drive() checks the callback before each read, so both must change together for Cancel to reach
  // the reads.
  drive().setInterfaceCallback(callback);
}

// The default never prefers one entry, so with bestMatch the first matching candidate stays
// chosen.
bool MapImpl::betterEntry(const Elem& /*a*/, const Elem& /*b*/) { return false; }

Node* MapImpl::findNode(uint64_t key) {
  auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : &it->second;
}

Node* MapImpl::addNode(uint64_t key, const Node& node) {
  auto [it, inserted] = nodes_.emplace(key, node);
  // Callers must check findNode first; createNode is only called for keys that are not stored.
  if (!inserted) throw InternalError("MapImpl(45)");
  return &it->second;
}

Node* MapImpl::addPendingNode(uint64_t key, const Node& node) {
  pendingKeys_.push_back(key);
  return addNode(key, node);
}

void MapImpl::addElem(Node& node, const Elem& elem) {
  node.Elems.push_back(elem);
  Elem& stored = node.Elems.back();
  // An unnamed entry at address 42 becomes "Found.42", with "Found" translated.
  if (stored.Name.empty()) stored.Name = std::string(_("Found")) + "." + std::to_string(stored.Address);
  // Demoting a sorted node makes the next getNode sort it again.
  if (node.State > Node::STATUSES_CHECKED) node.State = Node::STATUSES_CHECKED;
}

Node* MapImpl::getNode(uint64_t key) { return prepareNode(key, 3); }

Node* MapImpl::prepareNode(uint64_t key, int level) {
  Node* node = findNode(key);
  if (!node) {
    // Pseudo keys never come from the file system, so there is nothing to read.
    if (key > LAST_REAL_ADDRESS) return nullptr;
    Elem own;
    node = createNode(key, own);
    linkUpwards(node, own);
  }
  const int state = node->State;
  // state is read once, so a node at ATTACHED goes through every requested step in one call, even
  // though checkLinks changes node->State.
  if (state == Node::ATTACHED && level >= 1) checkLinks(key, *node);
  if ((state == Node::ATTACHED || state == Node::LINKS_CHECKED) && level >= 2) checkStatuses(*node);
  if (level == 3 && state != Node::ELEMS_SORTED) {
    // Without sorting the node is still marked ELEMS_SORTED, so it is not visited again.
    if (sortElems_) sortElems(*node);
    node->State = Node::ELEMS_SORTED;
  }
  return node;
}

void MapImpl::checkLinks(uint64_t key, Node& node) {
  const size_t count = node.count();
  for (size_t i = 0; i < count; ++i) {
    // This is a copy because linking can append to node.Elems and reallocate it.
    const Elem entry = node.elem(i);
    if (entry.isPseudo()) continue;
    Elem claimed;
    uint64_t claimedParent = KEY_NONE;
    Node* created = nullptr;
    if (entry.isDirectory()) {
      // A directory that is already stored was linked when it was created.
      if (findNode(entry.Address)) continue;
      created = createNode(entry.Address, claimed);
      claimedParent = created->Parent;
    } else {
      // readEntry leaves the claimed parent in Address, and the item's own address is put back
      // before linking.
      if (!readEntry(entry.Address, claimed)) continue;
      claimedParent = claimed.Address;
      claimed.Address = entry.Address;
    }
    // If the item claims this directory, its listing entry is confirmed from index i on. A new
    // directory claiming elsewhere is attached upward; a file claiming elsewhere goes to that
    // parent.
    if (claimedParent == key)
      linkElem(key, node, claimed, i);
    else if (created)
      linkUpwards(created, claimed);
    else
      linkToParent(claimedParent, claimed);
  }
  node.State = Node::LINKS_CHECKED;
}

void MapImpl::linkElem(uint64_t parentKey, Node& parent, const Elem& claimed, size_t startIndex) {
  const size_t count = parent.count();
  startIndex = std::min(startIndex, count);
  size_t chosen = count;  // none
  // True ends the scan (first match without bestMatch).
  auto consider = [&](size_t j) {
    const Elem& candidate = parent.Elems[j];
    // Only TO entries with the same address qualify, so an entry already made GOOD is not
    // confirmed twice.
    if (candidate.Address != claimed.Address || candidate.linkKind() != Elem::TO) return false;
    if (!sameEntry(candidate, claimed)) return false;
    if (!bestMatch_) {
      chosen = j;
      return true;
    }
    if (chosen == count || betterEntry(candidate, parent.Elems[chosen])) chosen = j;
    return false;
  };
  for (size_t j = startIndex; j < count; ++j)
    if (consider(j)) break;
  // The scan wraps around. With 5 entries and startIndex 3, it checks 3 and 4, then 0 to 2 if
  // nothing matched. With bestMatch both halves are always scanned.
  if (chosen == count || bestMatch_)
    for (size_t j = 0; j < startIndex; ++j)
      if (consider(j)) break;

  if (chosen != count) {
    Elem& listed = parent.Elems[chosen];
    listed.setLinkKind(Elem::GOOD);
    // DELETED follows the own record. Unreadable and torn marks are only ever added, never
    // cleared.
    listed.set(Elem::DELETED, claimed.has(Elem::DELETED));
    listed.Size = claimed.Size;
    if (claimed.has(Elem::HAS_UNREADABLE)) listed.set(Elem::HAS_UNREADABLE, true);
    if (claimed.has(Elem::TORN)) listed.set(Elem::TORN, true);
  } else if (parentKey != rootKey_) {
    addElem(parent, claimed);
  } else {
    // No listing at the root names the item, so it goes to "Found". A stored directory node is
    // re-parented there so its path passes through "Found".
    addElem(foundNode(), claimed);
    if (claimed.isDirectory())
      if (Node* lost = findNode(claimed.Address)) lost->Parent = KEY_FOUND;
  }
}

Node& MapImpl::foundNode() {
  if (Node* found = findNode(KEY_FOUND)) return *found;
  Node* found = addNode(KEY_FOUND, Node(Node::ATTACHED, rootKey_));
  Elem entry(_("Found"), KEY_FOUND, NONE64, NONE64, TIME_UNKNOWN);
  entry.Flags = Elem::DIRECTORY | Elem::VISIBLE;
  entry.setLinkKind(Elem::GOOD);
  // The "Found" entry is added to the root's listing only once, when the node is first created.
  if (Node* root = findNode(rootKey_)) addElem(*root, entry);
  return *found;
}

void MapImpl::linkUpwards(Node* node, Elem entry) {
  // Seeding with KEY_NONE, KEY_TOP and the node's own key makes a missing parent, the top or a
  // self-parent go to the root. If A's parent is B and B's parent is A, B ends up adopted by the
  // root.
  std::vector<uint64_t> visited{KEY_NONE, KEY_TOP, entry.Address};
  for (;;) {
    uint64_t parentKey = node->Parent;
    const bool unknownPseudo = parentKey > LAST_REAL_ADDRESS && !findNode(parentKey);
    if (unknownPseudo || std::find(visited.begin(), visited.end(), parentKey) != visited.end()) {
      // Unknown parent, a loop of parents or the top: the root adopts it.
      parentKey = rootKey_;
      node->Parent = rootKey_;
    } else {
      visited.push_back(parentKey);
    }
    Node* parent = findNode(parentKey);
    const bool existed = parent != nullptr;
    Elem parentEntry;
    if (!existed) parent = createNode(parentKey, parentEntry);
    linkElem(parentKey, *parent, entry, 0);
    // Reaching a stored parent ends the walk, because that parent is already attached. Otherwise
    // the new parent is attached in the next round.
    if (existed) return;
    node = parent;
    entry = parentEntry;
  }
}

void MapImpl::linkToParent(uint64_t parentKey, const Elem& entry) {
  // A pseudo key that nothing stored (only a damaged record names one) counts as unknown.
  if (parentKey == KEY_NONE || parentKey == KEY_TOP || (parentKey > LAST_REAL_ADDRESS && !findNode(parentKey)))
    parentKey = rootKey_;
  // Level 0 only makes sure the parent is stored and attached, without checking its own links.
  Node* parent = prepareNode(parentKey, 0);
  linkElem(parentKey, *parent, entry, 0);
}

void MapImpl::buildLinks() {
  // Checking the root's links creates subdirectory nodes queued by addPendingNode. Each round
  // swaps the queue out, so nodes created during a round wait for the next one.
  prepareNode(rootKey_, 1);
  while (!pendingKeys_.empty()) {
    std::vector<uint64_t> keys;
    keys.swap(pendingKeys_);
    for (uint64_t key : keys) {
      prepareNode(key, 1);
      // check() may throw InterruptedException here, which ends the linking.
      reportPath(key);
    }
  }
}

std::string MapImpl::pathOf(uint64_t key) {
  std::string path;
  std::set<uint64_t> seen{key};
  uint64_t current = key;
  for (;;) {
    const Node* node = findNode(current);
    if (!node || node->Parent == KEY_NONE) break;
    const uint64_t parentKey = node->Parent;
    const Node* parent = findNode(parentKey);
    if (!parent) break;
    for (const Elem& e : parent->Elems) {
      // TO-only entries are skipped, so the path uses names that the item's own record confirms.
      if (e.Address == current && e.isDirectory() && e.linkKind() != Elem::TO) {
        path = path.empty() ? e.Name : e.Name + "/" + path;
        break;
      }
    }
    // A loop of parents that misses the root ends where it closes.
    if (parentKey == rootKey_ || !seen.insert(parentKey).second) break;
    current = parentKey;
  }
  return path;
}

void MapImpl::reportPath(uint64_t key) {
  // Nothing is shown without a window, and the same key twice in a row does not update the text
  // again.
  if (!hasInterfaceCallback() || key == lastReportedKey_) return;
  lastReportedKey_ = key;
  setText(0, pathOf(key));
  check();
}

}  // namespace tree
