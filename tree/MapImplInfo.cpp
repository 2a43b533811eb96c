// Sorting, diagnostics and the information texts of MapImpl.
#include <algorithm>
#include <map>

#include "main/DebugLog.h"
#include "main/Errors.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "ondisk/mbr/Geometry.h"
#include "storage/Driver.h"
#include "tree/MapImpl.h"

namespace tree {

namespace {
// Largest number given to a duplicate; after that "-xxx" is appended.
constexpr int kMaxDuplicate = 999;

std::string cleanName(std::string name) {
  if (name.empty()) return "_";
  for (char& c : name)
    if (c == '\0' || c == '/') c = '_';
  return name;
}
}  // namespace

void renameDuplicates(std::vector<Elem>& elems) {
  // Each name taken so far maps to the last number tried for its duplicates.
  std::map<std::string, int> used;  // name -> last number tried for its duplicates
  for (Elem& elem : elems) {
    std::string name = cleanName(elem.Name);
    auto it = used.find(name);
    if (it != used.end()) {
      // The extension starts at the last dot, so a duplicate "a.tar.gz" becomes "a.tar-1.gz" and
      // ".profile" becomes "-1.profile".
      const size_t dot = name.rfind('.');
      const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
      const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
      std::string renamed;
      // Numbering continues after the last one used and skips names already taken. With "a-1.txt",
      // "a.txt", "a.txt", the third becomes "a-2.txt".
      for (int n = it->second + 1; n <= kMaxDuplicate; ++n) {
        std::string candidate = base + "-" + std::to_string(n) + extension;
        if (!used.count(candidate)) {
          it->second = n;
          renamed = std::move(candidate);
          break;
        }
      }
      // Every number up to 999 is taken, so the name gets "-xxx", as in "a.txt-xxx".
      if (renamed.empty()) {
        it->second = kMaxDuplicate;
        renamed = name + "-xxx";
      }
      name = std::move(renamed);
    }
    // The final name is reserved so later entries cannot take it; emplace leaves an existing
    // counter unchanged.
    used.emplace(name, 0);
    elem.Name = std::move(name);
  }
}

void MapImpl::sortElems(Node& node) {
  // Stable, so that equal entries keep their listing order and renaming is reproducible.
  std::stable_sort(node.Elems.begin(), node.Elems.end());
  renameDuplicates(node.Elems);
}

void MapImpl::checkIntegrity() {
  DebugLog() << "MapImpl(414): " << "checkIntegrity" << "\n";
  for (const auto& [key, node] : nodes_) {
    const uint64_t parentKey = node.Parent;
    if (parentKey != KEY_NONE) {
      if (const Node* parent = findNode(parentKey)) {
        std::string last[3];
        bool seen[3] = {false, false, false};
        for (const Elem& e : parent->Elems) {
          // Only directory entries that point at this node and have a kind of 0 to 2 are counted.
          if (!e.isDirectory() || e.Address != key || e.linkKind() > Elem::GOOD) continue;
          seen[e.linkKind()] = true;
          last[e.linkKind()] = e.Name;
        }
        // The same child appears under more than one link kind, so listing and record disagree.
        // The last name of each kind is logged.
        if (int(seen[0]) + int(seen[1]) + int(seen[2]) > 1)
          DebugLog() << "MapImpl(450): " << "TO/FROM/GOOD in " << parentKey << " to " << key << " " << last[0]
                     << "/" << last[1] << "/" << last[2] << "\n";
      }
    } else if (key != KEY_TOP) {
      // Every node except KEY_TOP should have a parent.
      DebugLog() << "MapImpl(454): " << "No parent for " << key << "\n";
    }
    checkNodeIntegrity(key, node);
  }
}

void MapImpl::nodeInformation(std::ostream& stream, ElemRef ref) {
  Node* node = findNode(ref.key);
  // An unknown key is an internal error; an index out of range throws from elem().
  if (!node) throw InternalError("MapImpl(88)");
  const Node& readOnly = *node;
  Elem elem = readOnly.elem(ref.index);
  static const char* const kLinkNames[] = {"TO", "FROM", "GOOD"};
  stream << _("Name") << ":\t\t" << elem.Name << "\n"
         << _("Address") << ":\t" << elem.Address << "\n"
         << _("Index") << ":\t\t" << elem.Index << "\n"
         << _("Size") << ":\t\t" << elem.Size << "\n"
         << _("Time") << ":\t\t" << elem.Time << "\n"
         << _("Link") << ":\t\t" << (elem.linkKind() < 3 ? kLinkNames[elem.linkKind()] : "") << "\n"
         << _("Flags") << ":\t\t";
  // SYSTEM, TORN and STALE are not in this list, so they are never printed here.
  static const std::pair<uint16_t, const char*> kFlagNames[] = {
      {Elem::DIRECTORY, N_("DIRECTORY")}, {Elem::DELETED, N_("DELETED")},
      {Elem::VISIBLE, N_("VISIBLE")},     {Elem::SELECTED, N_("SELECTED")},
      {Elem::EXPANDED, N_("EXPANDED")},   {Elem::INVALID_DIRECTORY, N_("INVALID_DIRECTORY")},
      {Elem::HAS_UNREADABLE, N_("HAS_UNREADABLE")}};
  for (const auto& [flag, name] : kFlagNames)
    if (elem.has(flag)) stream << _(name) << " ";
  stream << "\n";
  // Pseudo entries have no file-system detail to show.
  if (!elem.isPseudo()) entryInformation(stream, ref, *node, elem);
  stream << "\n--- " << _("Node Information") << " ---" << "\n"
         << _("Parent") << ":\t" << node->Parent << "\n"
         << _("State") << ":\t" << _(nodeStateName(node->State));
}

void MapImpl::driveInformation(std::ostream& stream) {
  const Driver* driver = sourceDriver();
  std::string id, description;
  DiskGeometry geometry;
  if (driver) {
    id = driver->facts().id;
    description = driver->facts().label;
    geometry = geometryFromDriver(*driver, false);
  } else {
    // No driver at hand: the volume's own reader, with the default geometry.
    const Drive& volume = drive();
    const uint64_t sectorSize = volume.sectorSize();
    // With no reader or a zero sector size the count is 0, which avoids dividing by zero.
    const uint64_t sectors = volume.reader() && sectorSize ? volume.reader()->size() / sectorSize : 0;
    geometry = makeGeometry(sectors, ondisk::kDefaultHeads, ondisk::kDefaultTrackSectors, uint32_t(sectorSize));
  }
  // The size shown is cylinderSectors times sectorSize.
  stream << _("ID") << ": " << id << "\n"
         << _("Description") << ": " << description << "\n"
         << _("Total Sectors") << ": " << geometry.cylinderSectors << " (" << _("Size") << ": "
         << formatSize(geometry.cylinderSectors * geometry.sectorSize) << ")\n\n";
}

}  // namespace tree
