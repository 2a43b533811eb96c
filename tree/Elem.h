#pragma once
// The common file-tree model: one entry of a directory (Elem), one directory
// (Node), the position of an entry (ElemRef) and the keys no file system uses.
#include <cstdint>
#include <string>
#include <vector>

namespace tree {

// Node keys (u64) that stand for something other than a directory of the volume.
inline constexpr uint64_t KEY_NONE = 0xFFFFFFFFFFFFFFFFull;   // no node / parent unknown
inline constexpr uint64_t KEY_TOP = 0xFFFFFFFFFFFFFFFEull;    // pseudo node above the root
inline constexpr uint64_t KEY_FOUND = 0xFFFFFFFFFFFFFFFDull;  // "Found" folder below the root
// Addresses above this one belong to pseudo entries (KEY_FOUND among them).
inline constexpr uint64_t LAST_REAL_ADDRESS = 0xFFFFFFFFFFFFFFF4ull;
// Root key of the found-files tree (-1002 as a signed number).
inline constexpr uint64_t KEY_FOUND_FILES_ROOT = 0xFFFFFFFFFFFFFC16ull;

inline constexpr uint64_t NONE64 = 0xFFFFFFFFFFFFFFFFull;
inline constexpr uint32_t TIME_UNKNOWN = 0xFFFFFFFFu;

struct Elem {
  // Flags bits.
  static constexpr uint16_t DIRECTORY = 0x0001;
  static constexpr uint16_t DELETED = 0x0002;
  static constexpr uint16_t VISIBLE = 0x0004;
  static constexpr uint16_t SELECTED = 0x0008;
  static constexpr uint16_t EXPANDED = 0x0010;
  static constexpr uint16_t INVALID_DIRECTORY = 0x0020;
  static constexpr uint16_t HAS_UNREADABLE = 0x0040;
  static constexpr uint16_t SYSTEM = 0x0080;
  static constexpr uint16_t LINK_MASK = 0x0300;   // bits 8-9
  static constexpr uint16_t CHAIN_MASK = 0x0C00;  // bits 10-11, FAT only
  // A sector of a structure the entry was read from was written at another
  // time than the rest (a torn write): what it says may be damaged.
  static constexpr uint16_t TORN = 0x1000;
  // The listing names a record that has since been reused by another item:
  // the record's data is not this entry's.
  static constexpr uint16_t STALE = 0x2000;

  // Link kinds: how well the entry's place is confirmed.
  static constexpr int TO = 0;    // only the parent's listing names it
  static constexpr int FROM = 1;  // only the item's own record names the parent
  static constexpr int GOOD = 2;  // both agree

  // Chain states (FAT).
  static constexpr int CHAIN_VALID = 0;
  static constexpr int CHAIN_INVALID = 1;

  std::string Name;
  // Directory: key of its Node. File: its number in the file system. While
  // MapImpl::readEntry describes an item, the key of the claimed parent.
  uint64_t Address = NONE64;
  uint64_t Index = NONE64;  // position in the listing; all ones when built from the own record
  uint64_t Size = NONE64;
  uint32_t Time = TIME_UNKNOWN;
  uint16_t Flags = VISIBLE;
  // How often the item's record had been reused when this entry was written
  // (an NTFS sequence number); 0 when the file system keeps none.
  uint16_t Generation = 0;

  // The empty entry used as an out-parameter: no name, numbers all ones, VISIBLE.
  Elem() = default;
  Elem(std::string name, uint64_t address, uint64_t index, uint64_t size, uint32_t time)
      : Name(std::move(name)), Address(address), Index(index), Size(size), Time(time) {}

  bool has(uint16_t flag) const { return (Flags & flag) != 0; }
  void set(uint16_t flag, bool on) { Flags = on ? uint16_t(Flags | flag) : uint16_t(Flags & ~flag); }
  bool isDirectory() const { return has(DIRECTORY); }

  int linkKind() const { return (Flags & LINK_MASK) >> 8; }
  void setLinkKind(int kind) { Flags = uint16_t((Flags & ~LINK_MASK) | ((kind & 3) << 8)); }
  int chainState() const { return (Flags & CHAIN_MASK) >> 10; }
  void setChainState(int state) { Flags = uint16_t((Flags & ~CHAIN_MASK) | ((state & 3) << 10)); }

  // Pseudo entries ("Found" folders and the like) have no file-system detail.
  bool isPseudo() const { return Address > LAST_REAL_ADDRESS; }
};

// Sort order within a node: directories first, then GOOD, FROM, TO, then the
// name compared byte-wise with ASCII letters folded.
bool operator<(const Elem& a, const Elem& b);
// Byte-wise comparison with ASCII letters folded; <0, 0, >0.
int compareNamesFolded(const std::string& a, const std::string& b);

// Position of one entry in a map.
struct ElemRef {
  uint64_t key = KEY_NONE;
  uint32_t index = 0;
  bool operator==(const ElemRef&) const = default;
};

// One directory: its entries and how far it has been prepared.
class Node {
 public:
  enum NodeState : int { ATTACHED = 0, LINKS_CHECKED = 1, STATUSES_CHECKED = 2, ELEMS_SORTED = 3 };

  Node(int state, uint64_t parent) : State(state), Parent(parent) {}

  int State;
  uint64_t Parent;
  std::vector<Elem> Elems;

  size_t count() const { return Elems.size(); }
  // Range-checked: InternalError "Node(210)" / "Node(204)".
  Elem& elem(size_t index);
  const Elem& elem(size_t index) const;
};

const char* nodeStateName(int state);

}  // namespace tree
