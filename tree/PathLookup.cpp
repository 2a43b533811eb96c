/*
 * Resolves a typed path to a tree entry. splitPath breaks the path into names, then findEntry
 * starts an iterator at the top entry and calls enter once per name, so each step moves the same
 * iterator down one level. Within a directory an exact name wins; a case-insensitive match counts
 * only when it is the only one.
 */
#include "tree/PathLookup.h"

#include <glib.h>

#include <vector>

#include "tree/MapIterator.h"

namespace tree {

namespace {

// Repeated, leading or trailing separators give no empty names: "//a\\b/" yields {"a","b"}, and ""
// or "/" yields none, which leaves findEntry on the top entry.
std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> names;
  std::string current;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) names.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) names.push_back(current);
  return names;
}

std::string folded(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  gchar* fold = g_utf8_casefold(valid, -1);
  std::string out = fold;
  g_free(fold);
  g_free(valid);
  return out;
}

// Moves the iterator (on a directory's entry) to its child called name.
bool enter(MapIterator& it, const std::string& name) {
  if (!it.isDirectory() || !it.toFirstChild()) return false;
  ElemRef caseless;
  int caselessMatches = 0;
  std::string wanted = folded(name);
  do {
    // An exact match returns at once, even after caseless matches were counted; for "readme",
    // siblings "Readme" and "README" make two matches and the lookup fails.
    if (it.name() == name) return true;
    if (folded(it.name()) == wanted) {
      caseless = it.ref();
      ++caselessMatches;
    }
  } while (it.next());
  if (caselessMatches != 1) return false;
  it.setPosition(caseless);
  return true;
}

}  // namespace

bool findEntry(Map& map, const std::string& path, ElemRef& out) {
  IteratorHandle it = createIterator(map, ElemRef{KEY_TOP, 0}, false, false);
  for (const std::string& name : splitPath(path)) {
    if (!enter(*it, name)) return false;
  }
  out = it->ref();
  return true;
}

}  // namespace tree
