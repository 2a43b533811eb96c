/*
 * FAT files get their filter verdict and status word from the Elem's chain state and DELETED flag,
 * not from how the entry was linked; directories fall back to the base iterator for both. Two
 * filter tables list the same five criteria in the same order, once for the status filter and
 * once, with mnemonics, for the Filter dialog. fatStatusGrade turns a status code into a grade,
 * and checkFatNodeIntegrity only logs the live files of a node whose chain is not valid.
 */
#include "fat/FatMapIterator.h"

#include "main/DebugLog.h"
#include "main/Intl.h"

namespace tree {

bool FatMapIteratorImpl::passesFilter(int flags) const {
  const Elem& e = elem();
  // Directories pass every filter, so hiding files never hides the folders that lead to other
  // files.
  if (e.isDirectory()) return true;
  const bool deleted = e.has(Elem::DELETED);
  return !failsPair(e.has(Elem::HAS_UNREADABLE), flags, FILTER_HIDE_UNREADABLE, FILTER_ONLY_UNREADABLE) &&
         !failsPair(e.has(Elem::SYSTEM), flags, FILTER_HIDE_SYSTEM, FILTER_ONLY_SYSTEM) &&
         !failsPair(deleted, flags, FILTER_HIDE_DELETED, FILTER_ONLY_DELETED) &&
         !failsPair(!deleted && e.chainState() == Elem::CHAIN_VALID, flags, FILTER_HIDE_STATUS1, FILTER_ONLY_STATUS1) &&
         !failsPair(!deleted && e.chainState() == Elem::CHAIN_INVALID, flags, FILTER_HIDE_STATUS2, FILTER_ONLY_STATUS2);
}

int FatMapIteratorImpl::status(std::string& text, bool wantText) const {
  const Elem& e = elem();
  if (e.isDirectory()) return MapIteratorImpl::status(text, wantText);
  // The code stays STATUS_INVALID unless the chain is valid; a deleted file on a valid chain gets
  // STATUS_FOUND, and a live one gets STATUS_VALID.
  int code = STATUS_INVALID;
  const char* word = nullptr;
  if (e.chainState() == Elem::CHAIN_INVALID)
    word = e.has(Elem::DELETED) ? N_("Poor FAT") : N_("Invalid FAT");
  else if (e.chainState() != Elem::CHAIN_VALID)
    word = nullptr;
  else if (e.has(Elem::DELETED))
    code = STATUS_FOUND, word = N_("Possible FAT");
  else
    code = STATUS_VALID, word = N_("Valid FAT");
  if (wantText) {
    // The text is the translated word or empty, and appendProblem adds the element's problem text
    // after it.
    text = word ? _(word) : "";
    appendProblem(text);
  }
  return code;
}

// The clone is a copy of this iterator, so it can advance on its own without moving the original.
IteratorHandle FatMapIteratorImpl::clone() const { return std::make_shared<FatMapIteratorImpl>(*this); }

std::vector<StatusFilter> fatStatusFilters() {
  return {
      {FILTER_HIDE_STATUS1, FILTER_ONLY_STATUS1, N_("Files with Valid FAT"), "valid"},
      {FILTER_HIDE_DELETED, FILTER_ONLY_DELETED, N_("Deleted Files"), "deleted"},
      {FILTER_HIDE_SYSTEM, FILTER_ONLY_SYSTEM, N_("System Files"), "system"},
      {FILTER_HIDE_STATUS2, FILTER_ONLY_STATUS2, N_("Files With Invalid FAT"), "invalid"},
      {FILTER_HIDE_UNREADABLE, FILTER_ONLY_UNREADABLE, N_("Files With Sector Errors"), "errors"},
  };
}

std::vector<FilterRow> fatFilterRows() {
  return {
      {N_("Files with _Valid FAT"), FILTER_HIDE_STATUS1, FILTER_ONLY_STATUS1},
      {N_("_Deleted Files"), FILTER_HIDE_DELETED, FILTER_ONLY_DELETED},
      {N_("_System Files"), FILTER_HIDE_SYSTEM, FILTER_ONLY_SYSTEM},
      {N_("Files With _Invalid FAT"), FILTER_HIDE_STATUS2, FILTER_ONLY_STATUS2},
      {N_("Files With Sector _Errors"), FILTER_HIDE_UNREADABLE, FILTER_ONLY_UNREADABLE},
  };
}

StatusGrade fatStatusGrade(int code, bool deleted) {
  // A deleted file on a valid chain was still found whole (STATUS_FOUND); a
  // broken chain is worse for a deleted file, whose clusters may be reused.
  if (code == STATUS_VALID) return GRADE_EXCELLENT;
  if (code == STATUS_FOUND) return GRADE_GOOD;
  // Every code other than STATUS_VALID or STATUS_FOUND grades by the deleted flag alone.
  return deleted ? GRADE_POOR : GRADE_POSSIBLE;
}

void checkFatNodeIntegrity(uint64_t key, const Node& node) {
  for (const Elem& e : node.Elems)
    if (!e.isDirectory() && !e.has(Elem::DELETED) && e.chainState() != Elem::CHAIN_VALID)
      DebugLog() << "MapImpl(469): " << "Bad not deleted file " << e.Name << " in " << key << "\n";
}

}  // namespace tree
