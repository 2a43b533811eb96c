#pragma once
// The file tree of one rebuilt file system as the rest of the program sees it.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "main/InterfaceCallback.h"
#include "ondisk/FsTypes.h"
#include "tree/Elem.h"
#include "tree/StatusFilter.h"

namespace tree {

class Recoverer;  // the sink that receives recovered files
class RecoveryResult;
class MapIterator;
using IteratorHandle = std::shared_ptr<MapIterator>;

// What is wrong with one entry beyond what its status word says.
struct EntryProblem {
  std::string text;            // a sentence for the user; empty when nothing is wrong
  bool unrecoverable = false;  // its data is known not to be its own: nothing is written
};

class Map : public UsesInterfaceCallback {
 public:
  // Each map decides where else its progress has to go (its volume reader).
  void setInterfaceCallback(InterfaceCallback* callback) override = 0;
  ~Map() override = default;

  // The node fully prepared for display (links, statuses, sorted). A directory
  // not met yet is read now; null only for a pseudo key that is not stored.
  virtual Node* getNode(uint64_t key) = 0;
  virtual void buildLinks() = 0;
  // Adds the items the scan found but no listing reaches ("Analyzing Found Files").
  virtual void addUnlinkedEntries() = 0;
  virtual void nodeInformation(std::ostream& stream, ElemRef ref) = 0;
  // path: the directory names from the root's child down to the entry's parent.
  // Whole when every byte came from the Source; with errors when some was
  // filled; not written when where the data lies cannot be found.
  virtual RecoveryResult recoverElem(Recoverer& recoverer, const std::vector<std::string>& path, const Elem& elem) = 0;
  // Bytes read; 0 at or beyond the end; -5 on a read error.
  virtual int readElemData(const Elem& elem, void* buffer, uint32_t length, uint64_t offset) = 0;
  // Sector of the entry's own on-disk structure; all ones when there is none.
  virtual uint64_t elemLba(uint64_t address) = 0;
  // Damage the entry's status does not tell (a torn record, a listing that
  // names a reused record).
  virtual EntryProblem entryProblem(const Elem& /*elem*/) { return EntryProblem{}; }
  virtual FsKind fsKind() const = 0;
  // A cursor that knows this tree's statuses; the default tells files by their link kind.
  virtual IteratorHandle createIterator(ElemRef ref, bool visibleOnly, bool directoriesOnly);
  // The status criteria of this tree, in the order reports and the filter list them.
  virtual std::vector<StatusFilter> statusFilters() const { return linkStatusFilters(); }
  // The rows of the file browser's Filter dialog, in the order it shows them.
  virtual std::vector<FilterRow> filterRows() const { return linkFilterRows(); }
  // How good a file with the iterator's status code looks.
  virtual StatusGrade statusGrade(int code, bool deleted) const { return linkStatusGrade(code, deleted); }
  virtual void driveInformation(std::ostream& stream) = 0;
  virtual void fsInformation(std::ostream& stream) = 0;
};

// Shared by the analysis and the file browser; the last holder deletes the map.
using MapHandle = std::shared_ptr<Map>;

}  // namespace tree
