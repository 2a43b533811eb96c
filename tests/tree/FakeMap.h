#pragma once
// An in-memory file system for the tree tests: directories with listings and
// parents, and items with their own records, all given as tables.
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fat/FatMapIterator.h"
#include "tree/MapImpl.h"
#include "tree/Recoverer.h"

namespace faketree {

using tree::Elem;
using tree::Node;

struct Listed {
  uint64_t address;
  std::string name;
  bool directory = false;
  uint64_t size = 0;
  uint16_t flags = 0;  // DELETED, SYSTEM, HAS_UNREADABLE ...
};

struct Dir {
  uint64_t parent;  // what the directory's own record says (its ".." or parent number)
  std::vector<Listed> listing;
};

// The item's own record (files and directories alike).
struct Record {
  uint64_t parent;
  std::string name;
  bool directory = false;
  uint64_t size = 0;
  uint16_t flags = 0;
};

class FakeMap : public tree::MapImpl {
 public:
  FakeMap(uint64_t root, std::map<uint64_t, Dir> dirs, std::map<uint64_t, Record> records = {},
          bool bestMatch = false, FsKind kind = FsKind::NTFS)
      : MapImpl(root, bestMatch, true),
        dirs_(std::move(dirs)),
        records_(std::move(records)),
        kind_(kind),
        drive_(nullptr, 512, {}) {
    Node rootNode(Node::ATTACHED, tree::KEY_TOP);
    fill(root, rootNode);
    addNode(root, rootNode);
  }

  // Directories the "scan" found that no listing may reach.
  std::vector<uint64_t> lost;

  Drive& drive() override { return drive_; }
  Node* createNode(uint64_t key, Elem& out) override {
    ++created[key];
    auto dir = dirs_.find(key);
    Node node(Node::ATTACHED, dir == dirs_.end() ? tree::KEY_NONE : dir->second.parent);
    fill(key, node);
    out = Elem("", key, tree::NONE64, tree::NONE64, tree::TIME_UNKNOWN);
    out.Flags = Elem::DIRECTORY | Elem::VISIBLE;
    if (dir == dirs_.end()) out.set(Elem::INVALID_DIRECTORY, true);
    if (auto r = records_.find(key); r != records_.end()) out.Name = r->second.name;
    out.setLinkKind(Elem::FROM);
    return addPendingNode(key, node);
  }
  // Each record is described once per map, as a real file system tracks what it processed.
  bool readEntry(uint64_t address, Elem& out) override {
    auto r = records_.find(address);
    if (r == records_.end() || r->second.directory || !described_.insert(address).second) return false;
    out = Elem(r->second.name, r->second.parent, tree::NONE64, r->second.size, 1000);
    out.Flags = uint16_t(Elem::VISIBLE | r->second.flags);
    out.setLinkKind(Elem::FROM);
    return true;
  }
  void checkStatuses(Node& node) override { node.State = Node::STATUSES_CHECKED; }
  bool sameEntry(const Elem& listed, const Elem& claimed) override {
    return listed.isDirectory() == claimed.isDirectory();
  }
  // Prefers the entry that is not deleted.
  bool betterEntry(const Elem& a, const Elem& b) override {
    return a.has(Elem::DELETED) == b.has(Elem::DELETED) || !a.has(Elem::DELETED);
  }
  void entryInformation(std::ostream& stream, tree::ElemRef, Node&, Elem& elem) override {
    stream << "detail " << elem.Address << "\n";
  }

  void addUnlinkedEntries() override {
    check();
    for (uint64_t key : lost) {
      if (findNode(key)) continue;
      Elem own;
      Node* node = createNode(key, own);
      linkUpwards(node, own);
    }
    checkIntegrity();
  }
  tree::RecoveryResult recoverElem(tree::Recoverer&, const std::vector<std::string>&, const Elem&) override {
    return false;
  }
  int readElemData(const Elem&, void*, uint32_t, uint64_t) override { return -5; }
  uint64_t elemLba(uint64_t address) override { return address == 77 ? tree::NONE64 : address * 8; }
  FsKind fsKind() const override { return kind_; }
  // A FAT stand-in tells its files by their chains, as a real FAT tree does.
  tree::IteratorHandle createIterator(tree::ElemRef ref, bool visibleOnly, bool directoriesOnly) override {
    if (kind_ == FsKind::FAT) return std::make_shared<tree::FatMapIteratorImpl>(*this, ref, visibleOnly, directoriesOnly);
    return MapImpl::createIterator(ref, visibleOnly, directoriesOnly);
  }
  void checkNodeIntegrity(uint64_t key, const Node& node) override {
    if (kind_ == FsKind::FAT) tree::checkFatNodeIntegrity(key, node);
  }
  std::vector<tree::StatusFilter> statusFilters() const override {
    return kind_ == FsKind::FAT ? tree::fatStatusFilters() : MapImpl::statusFilters();
  }
  void fsInformation(std::ostream& stream) override { stream << "fake"; }

  // Open the helpers to the tests.
  using MapImpl::addElem;
  using MapImpl::addNode;
  using MapImpl::checkIntegrity;
  using MapImpl::findNode;
  using MapImpl::prepareNode;

  std::map<uint64_t, int> created;  // createNode calls per key

 private:
  void fill(uint64_t key, Node& node) {
    auto dir = dirs_.find(key);
    if (dir == dirs_.end()) return;
    uint64_t index = 0;
    for (const Listed& l : dir->second.listing) {
      Elem e(l.name, l.address, index++, l.size, 1000);
      e.Flags = uint16_t(Elem::VISIBLE | l.flags | (l.directory ? Elem::DIRECTORY : 0));
      e.setLinkKind(Elem::TO);
      node.Elems.push_back(e);
    }
  }

  std::map<uint64_t, Dir> dirs_;
  std::map<uint64_t, Record> records_;
  std::set<uint64_t> described_;
  FsKind kind_;
  Drive drive_;
};

// Names of a node's entries in their current order.
inline std::vector<std::string> names(const Node& node) {
  std::vector<std::string> out;
  for (const Elem& e : node.Elems) out.push_back(e.Name);
  return out;
}

inline const Elem* findEntry(const Node& node, uint64_t address, int link) {
  for (const Elem& e : node.Elems)
    if (e.Address == address && e.linkKind() == link) return &e;
  return nullptr;
}

}  // namespace faketree
