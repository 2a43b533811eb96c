#pragma once
// The part of every file tree that does not depend on the file system: the
// node store, lazy preparation of nodes, linking listings (TO) with the items'
// own records (FROM), the "Found" folder, sorting and the diagnostics.
// A file system derives from MapImpl and implements the hooks below.
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tree/Drive.h"
#include "tree/Map.h"

class Driver;

namespace tree {

class MapImpl : public Map {
 public:
  // bestMatch: pick the best of several listing entries that an item confirms
  // (betterEntry) rather than the first. sortElems: sort nodes and rename duplicates.
  MapImpl(uint64_t rootKey, bool bestMatch, bool sortElems);
  ~MapImpl() override = default;

  // Also hands the callback to drive(), which reads with it.
  void setInterfaceCallback(InterfaceCallback* callback) override;
  Node* getNode(uint64_t key) override;
  void buildLinks() override;
  void nodeInformation(std::ostream& stream, ElemRef ref) override;
  void driveInformation(std::ostream& stream) override;

  uint64_t rootKey() const { return rootKey_; }
  // Every stored node, prepared or not (for diagnostics and tests).
  const std::map<uint64_t, Node>& nodes() const { return nodes_; }

  // ---- Hooks of the file system ----
  // The volume access object used for reading and for driveInformation.
  virtual Drive& drive() = 0;
  // The opened Source behind drive(), for its id and label; may be null.
  virtual const Driver* sourceDriver() const { return nullptr; }
  // Called only when key is not stored: store (with addPendingNode) the node
  // `key` in State ATTACHED with Parent = what the file system says (or
  // KEY_NONE), fill `out` with the directory's own entry (Address = key) and
  // return the stored node.
  virtual Node* createNode(uint64_t key, Elem& out) = 0;
  // Describe `address` from its own record: fill `out` (link kind FROM) with
  // out.Address = the claimed parent's key and return true; false when there is
  // no usable own record.
  virtual bool readEntry(uint64_t address, Elem& out) = 0;
  // Set the per-entry status bits and State = STATUSES_CHECKED.
  virtual void checkStatuses(Node& node) = 0;
  // May the TO entry `listed` (same Address) be the listing of `claimed`?
  virtual bool sameEntry(const Elem& listed, const Elem& claimed) = 0;
  // With bestMatch: is candidate a preferable to the current choice b?
  virtual bool betterEntry(const Elem& a, const Elem& b);
  // File-system checks of one node added to checkIntegrity's diagnostics.
  virtual void checkNodeIntegrity(uint64_t /*key*/, const Node& /*node*/) {}
  // File-system detail appended by nodeInformation (never for pseudo entries).
  virtual void entryInformation(std::ostream& stream, ElemRef ref, Node& node, Elem& elem) = 0;

 protected:
  // ---- Helpers for the file systems ----
  Node* findNode(uint64_t key);
  // Stores a copy; a duplicate key throws InternalError "MapImpl(45)".
  Node* addNode(uint64_t key, const Node& node);
  // Same, and queues the key for the next buildLinks round.
  Node* addPendingNode(uint64_t key, const Node& node);
  // Appends (an empty name becomes "Found.<address>"); an already sorted node
  // drops back to STATUSES_CHECKED.
  void addElem(Node& node, const Elem& elem);
  // Marks the listing entry of `parentKey` that `claimed` confirms as GOOD, or
  // adds `claimed` to the parent (or to "Found" when the parent is the root).
  void linkElem(uint64_t parentKey, Node& parent, const Elem& claimed, size_t startIndex);
  // Attaches a newly created node, creating its missing ancestors; cycles and
  // unknown parents end at the root.
  void linkUpwards(Node* node, Elem entry);
  void linkToParent(uint64_t parentKey, const Elem& entry);
  // Diagnostic lines about inconsistent links, written to the debug log.
  void checkIntegrity();
  // Shows the path of `key` on the callback and lets the user cancel.
  void reportPath(uint64_t key);
  // The path of `key` from the root's child down ("a/b/c").
  std::string pathOf(uint64_t key);
  // Levels: 0 stored and attached, 1 links checked, 2 statuses, 3 sorted.
  Node* prepareNode(uint64_t key, int level);

 private:
  void checkLinks(uint64_t key, Node& node);
  Node& foundNode();
  void sortElems(Node& node);

  uint64_t rootKey_;
  std::map<uint64_t, Node> nodes_;
  std::vector<uint64_t> pendingKeys_;
  bool sortElems_;
  bool bestMatch_;
  uint64_t lastReportedKey_ = KEY_NONE;
};

// Renames duplicates in a sorted run of entries: a.txt, a-1.txt, a-2.txt ...;
// NUL and "/" become "_", an empty name "_".
void renameDuplicates(std::vector<Elem>& elems);

}  // namespace tree
