#pragma once
// Cursors over a map: one entry of one node, moving among siblings, into a
// directory and back out, skipping hidden entries or files when asked.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tree/Map.h"
#include "tree/StatusFilter.h"

namespace tree {

struct ParseCounts {
  uint64_t files = 0;
  uint64_t bytes = 0;
  uint64_t folders = 0;
  void addFile(uint64_t size) {
    ++files;
    bytes += size;
  }
  ParseCounts& operator+=(const ParseCounts& other) {
    files += other.files;
    bytes += other.bytes;
    folders += other.folders;
    return *this;
  }
};
// [0] shown entries, [1] ticked entries.
using ParseCountsPair = std::array<ParseCounts, 2>;

class MapIterator {
 public:
  virtual ElemRef ref() const = 0;
  virtual void setPosition(ElemRef ref) = 0;
  virtual bool hasPrevious() const = 0;
  virtual bool hasNext() const = 0;
  virtual bool hasParent() = 0;
  virtual bool hasChild() = 0;
  virtual bool previous() = 0;
  virtual bool next() = 0;
  virtual bool toParent() = 0;
  virtual bool toFirstChild() = 0;
  virtual const std::string& name() const = 0;
  virtual uint64_t size() const = 0;
  virtual uint32_t time() const = 0;
  virtual bool isDirectory() const = 0;
  virtual bool isSelected() const = 0;
  virtual void setSelected(bool value) = 0;
  virtual bool isExpanded() const = 0;
  virtual void setExpanded(bool value) = 0;
  virtual bool isDeleted() const = 0;
  virtual bool hasUnreadable() const = 0;
  // A file or folder of the system rather than the user's (the file system's
  // own files, or what the system marked so).
  virtual bool isSystem() const = 0;
  virtual RecoveryResult recover(Recoverer& recoverer, const std::vector<std::string>& path) = 0;
  virtual int readData(void* buffer, uint32_t length, uint64_t offset) = 0;
  virtual uint64_t address() const = 0;
  virtual uint64_t lba() = 0;
  virtual void setVisible(bool value) = 0;
  virtual bool passesFilter(int flags) const = 0;
  // STATUS_*; the translated status word goes to text when wantText,
  // followed by the entry's problem when it has one.
  virtual int status(std::string& text, bool wantText) const = 0;
  virtual EntryProblem problem() const = 0;
  virtual IteratorHandle clone() const = 0;
  virtual ~MapIterator() = default;
};

class MapIteratorImpl : public MapIterator {
 public:
  // Throws InternalError "MapIteratorImpl(235)" when the map has no node ref.key.
  MapIteratorImpl(Map& map, ElemRef ref, bool visibleOnly, bool directoriesOnly);

  ElemRef ref() const override { return ref_; }
  void setPosition(ElemRef ref) override;
  bool hasPrevious() const override;
  bool hasNext() const override;
  bool hasParent() override;
  bool hasChild() override;
  bool previous() override;
  bool next() override;
  bool toParent() override;
  bool toFirstChild() override;
  const std::string& name() const override { return elem().Name; }
  uint64_t size() const override { return elem().Size; }
  uint32_t time() const override { return elem().Time; }
  bool isDirectory() const override { return elem().has(Elem::DIRECTORY); }
  bool isSelected() const override { return elem().has(Elem::SELECTED); }
  void setSelected(bool value) override { elem().set(Elem::SELECTED, value); }
  bool isExpanded() const override { return elem().has(Elem::EXPANDED); }
  void setExpanded(bool value) override { elem().set(Elem::EXPANDED, value); }
  bool isDeleted() const override { return elem().has(Elem::DELETED); }
  bool hasUnreadable() const override { return elem().has(Elem::HAS_UNREADABLE); }
  bool isSystem() const override { return elem().has(Elem::SYSTEM); }
  RecoveryResult recover(Recoverer& recoverer, const std::vector<std::string>& path) override;
  int readData(void* buffer, uint32_t length, uint64_t offset) override;
  uint64_t address() const override { return elem().Address; }
  uint64_t lba() override;
  void setVisible(bool value) override { elem().set(Elem::VISIBLE, value); }
  bool passesFilter(int flags) const override;
  int status(std::string& text, bool wantText) const override;
  EntryProblem problem() const override { return map_->entryProblem(elem()); }
  IteratorHandle clone() const override;

  const Elem& elem() const { return node_->elem(ref_.index); }
  Elem& elem() { return node_->elem(ref_.index); }

 protected:
  bool eligible(const Elem& elem) const;
  // Common part of the filter: unreadable, system and deleted pairs.
  static bool failsPair(bool has, int flags, int hideBit, int onlyBit);
  // The entry's problem, in parentheses after its status word.
  void appendProblem(std::string& text) const;

  Map* map_;
  ElemRef ref_;
  Node* node_ = nullptr;
  bool visibleOnly_;
  bool directoriesOnly_;
};

// The iterator the map makes for its own statuses (Map::createIterator).
IteratorHandle createIterator(Map& map, ElemRef ref, bool visibleOnly, bool directoriesOnly);

}  // namespace tree
