#include "cli/FilterWords.h"

#include "main/Text.h"
#include "tree/Elem.h"
#include "tree/MapIterator.h"

namespace cli {

namespace {

struct Word {
  const char* word;
  int fsKind;  // -1: every kind
  int hideBit;
  int onlyBit;
};

// FAT trees tell files by their chain (valid / invalid), NTFS trees by how
// the entry's place was confirmed (valid / found / invalid).
const Word kWords[] = {
    {"deleted", -1, tree::FILTER_HIDE_DELETED, tree::FILTER_ONLY_DELETED},
    {"system", -1, tree::FILTER_HIDE_SYSTEM, tree::FILTER_ONLY_SYSTEM},
    {"errors", -1, tree::FILTER_HIDE_UNREADABLE, tree::FILTER_ONLY_UNREADABLE},
    {"valid", tree::FS_FAT, tree::FILTER_HIDE_STATUS1, tree::FILTER_ONLY_STATUS1},
    {"invalid", tree::FS_FAT, tree::FILTER_HIDE_STATUS2, tree::FILTER_ONLY_STATUS2},
    {"valid", tree::FS_NTFS, tree::FILTER_HIDE_STATUS3, tree::FILTER_ONLY_STATUS3},
    {"found", tree::FS_NTFS, tree::FILTER_HIDE_STATUS2, tree::FILTER_ONLY_STATUS2},
    {"invalid", tree::FS_NTFS, tree::FILTER_HIDE_STATUS1, tree::FILTER_ONLY_STATUS1},
    {"empty-folders", -1, tree::FILTER_HIDE_EMPTY_FOLDERS, 0},
};

bool known(const std::string& word) {
  static const char* const all[] = {"deleted", "system", "errors",  "valid",        "found",
                                    "possible", "poor",  "invalid", "empty-folders"};
  for (const char* w : all)
    if (word == w) return true;
  return false;
}

bool addWords(const std::string& list, bool hide, int fsKind, int& flags, std::string& error) {
  if (list.empty()) return true;
  for (std::string word : splitList(list, ",")) {
    word = trim(word, " \t");
    if (word.empty()) continue;
    int bit = 0;
    for (const Word& w : kWords)
      if (word == w.word && (w.fsKind == -1 || w.fsKind == fsKind)) bit = hide ? w.hideBit : w.onlyBit;
    if (bit == 0) {
      error = known(word) ? (hide ? "--hide " : "--only ") + word + ": does not apply to this file system"
                          : "unknown filter word: " + word;
      return false;
    }
    flags |= bit;
  }
  return true;
}

}  // namespace

bool filterFlagsFromWords(const std::string& hide, const std::string& only, int fsKind, int& flags,
                          std::string& error) {
  flags = 0;
  return addWords(hide, true, fsKind, flags, error) && addWords(only, false, fsKind, flags, error);
}

}  // namespace cli
