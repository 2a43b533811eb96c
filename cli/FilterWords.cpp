/*
 * Turns the comma-separated --hide and --only words into filter bits, using the criteria the tree
 * supplies. Unknown words and words that do not apply are reported with different errors.
 */
#include "cli/FilterWords.h"

#include "main/Text.h"

namespace cli {

namespace {

// The list of words any tree might accept. It only decides which of the two error messages is
// given.
bool known(const std::string& word) {
  static const char* const all[] = {"deleted", "system", "errors",  "valid",        "found",
                                    "possible", "poor",  "invalid", "empty-folders"};
  for (const char* w : all)
    if (word == w) return true;
  return false;
}

bool addWords(const std::string& list, bool hide, const std::vector<tree::StatusFilter>& criteria, int& flags,
              std::string& error) {
  if (list.empty()) return true;
  for (std::string word : splitList(list, ",")) {
    word = trim(word, " \t");
    if (word.empty()) continue;
    int bit = 0;
    for (const tree::StatusFilter& c : criteria)
      if (word == c.word) bit = hide ? c.hideBit : c.onlyBit;
    // empty-folders works only with --hide and uses a fixed bit whatever the criteria are. "--only
    // empty-folders" therefore ends in "does not apply".
    if (word == "empty-folders" && hide) bit = tree::FILTER_HIDE_EMPTY_FOLDERS;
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

bool filterFlagsFromWords(const std::string& hide, const std::string& only,
                          const std::vector<tree::StatusFilter>& criteria, int& flags, std::string& error) {
  // flags starts from zero. The hide words are read before the only words, and the first bad word
  // stops the work, leaving flags partly filled.
  flags = 0;
  return addWords(hide, true, criteria, flags, error) && addWords(only, false, criteria, flags, error);
}

}  // namespace cli
