/*
 * Implements the ordering of entries within a node and the range-checked node accessors. Names
 * compare byte by byte, with only ASCII A–Z folded, so other bytes compare by their raw value.
 */
#include "tree/Elem.h"
#include "main/Errors.h"

#include <stdexcept>

namespace tree {

namespace {
// Adding 32 maps 'A' (65) to 'a' (97). Bytes of 128 and above are left unchanged.
unsigned char foldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
}  // namespace

int compareNamesFolded(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = foldAscii(static_cast<unsigned char>(a[i]));
    const unsigned char y = foldAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // After an equal prefix the shorter name sorts first, so "ab" comes before "abc".
  return a.size() < b.size() ? -1 : 1;
}

bool operator<(const Elem& a, const Elem& b) {
  const bool dirA = a.isDirectory();
  const bool dirB = b.isDirectory();
  // Returning dirA puts a directory before a file.
  if (dirA != dirB) return dirA;
  // A higher kind sorts first: GOOD (2), then FROM (1), then TO (0).
  if (a.linkKind() != b.linkKind()) return a.linkKind() > b.linkKind();
  return compareNamesFolded(a.Name, b.Name) < 0;
}

Elem& Node::elem(size_t index) {
  if (index >= Elems.size()) throw InternalError("Node(210)");
  return Elems[index];
}

const Elem& Node::elem(size_t index) const {
  if (index >= Elems.size()) throw InternalError("Node(204)");
  return Elems[index];
}

const char* nodeStateName(int state) {
  switch (state) {
    case Node::ATTACHED:
      return "ATTACHED";
    case Node::LINKS_CHECKED:
      return "LINKS_CHECKED";
    case Node::STATUSES_CHECKED:
      return "STATUSES_CHECKED";
    case Node::ELEMS_SORTED:
      return "ELEMS_SORTED";
    default:
      return "";
  }
}

}  // namespace tree
