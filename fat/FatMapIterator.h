#pragma once
// FAT files tell their status from their cluster chain rather than from how
// their place was confirmed; the FAT filter, the Filter dialog and the grades
// speak of those statuses.
#include <vector>

#include "tree/MapIterator.h"

namespace tree {

// FAT files tell their status from the cluster chain rather than the link.
class FatMapIteratorImpl : public MapIteratorImpl {
 public:
  using MapIteratorImpl::MapIteratorImpl;
  bool passesFilter(int flags) const override;
  int status(std::string& text, bool wantText) const override;
  IteratorHandle clone() const override;
};

// "Files with Valid FAT", "Deleted Files", "System Files", "Files With Invalid FAT", "Files With Sector Errors".
std::vector<StatusFilter> fatStatusFilters();
// The same criteria as the Filter dialog's rows, with their mnemonics.
std::vector<FilterRow> fatFilterRows();
StatusGrade fatStatusGrade(int code, bool deleted);
// Logs every file of the node that is neither deleted nor on a valid chain.
void checkFatNodeIntegrity(uint64_t key, const Node& node);

}  // namespace tree
