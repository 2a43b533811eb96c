#include "found/CbrMapImpl.h"

#include "found/FoundEntry.h"
#include "main/DebugLog.h"
#include "main/Intl.h"
#include "storage/Sector.h"

namespace tree::cbr {

namespace {
// Type folder k has the key (kTypeFolderBase + k) as a 32-bit number, so the
// keys end at 0xFFFFFFFF: the 1001st type folder is the last one there is room for.
constexpr uint64_t kTypeFolderBase = 0xFFFFFC16u;
constexpr uint64_t kMaxTypeFolders = 0xFFFFFFFFu - kTypeFolderBase;

Elem folderEntry(const std::string& name, uint64_t key) {
  Elem entry(name, key, NONE64, NONE64, TIME_UNKNOWN);
  entry.Flags = Elem::DIRECTORY | Elem::VISIBLE;
  entry.setLinkKind(Elem::GOOD);
  return entry;
}

uint64_t typeFolderKey(uint64_t k) { return static_cast<uint32_t>(kTypeFolderBase + k); }

// Folder names come from the data file; the empty text would fetch the catalogue's header.
std::string translated(const std::string& text) { return text.empty() ? text : _(text.c_str()); }
}  // namespace

MapImpl::MapImpl(DriverPtr source, std::vector<UnreadableRange> unreadable, const std::vector<FoundFile>& foundFiles,
                 const std::string& directoriesPath)
    : MapImpl(std::move(source), std::move(unreadable), foundFiles, loadFolderRecords(directoriesPath)) {}

MapImpl::MapImpl(DriverPtr source, std::vector<UnreadableRange> unreadable, const std::vector<FoundFile>& foundFiles,
                 const std::vector<FolderRecord>& folders)
    : tree::MapImpl(KEY_FOUND_FILES_ROOT, false, false),
      source_(std::move(source)),
      drive_(source_ ? source_->reader() : nullptr, kSectorSize, std::move(unreadable)) {
  std::map<std::string, uint64_t> folderOfType;
  Node root(Node::ATTACHED, KEY_TOP);
  buildFolders(folders, root, folderOfType);
  addNode(rootKey(), root);
  addFoundFiles(foundFiles, folderOfType);
}

void MapImpl::buildFolders(const std::vector<FolderRecord>& folders, Node& root,
                           std::map<std::string, uint64_t>& folderOfType) {
  uint64_t k = 0;
  std::string currentType;
  Node typeNode(Node::ELEMS_SORTED, rootKey());
  auto closeTypeFolder = [&] {
    if (currentType.empty()) return;
    root.Elems.push_back(folderEntry(translated(currentType), typeFolderKey(k)));
    addNode(typeFolderKey(k), typeNode);
  };
  for (uint64_t i = 0; i < folders.size(); ++i) {
    const FolderRecord& record = folders[i];
    // A sub-folder without a type folder could not be reached from the root,
    // and the files of its types would be lost from view: they go to "Other".
    if (record.type.empty()) continue;
    if (record.type != currentType) {
      closeTypeFolder();
      currentType.clear();
      if (k == kMaxTypeFolders) break;
      ++k;
      currentType = record.type;
      typeNode = Node(Node::ELEMS_SORTED, rootKey());
    }
    typeNode.Elems.push_back(folderEntry(translated(record.subtype), i));
    addNode(i, Node(Node::ELEMS_SORTED, typeFolderKey(k)));
    for (const std::string& type : record.files) folderOfType[type] = i;
  }
  closeTypeFolder();
  otherKey_ = folders.size();
  root.Elems.push_back(folderEntry(_("Other"), otherKey_));
  addNode(otherKey_, Node(Node::ELEMS_SORTED, rootKey()));
}

void MapImpl::addFoundFiles(const std::vector<FoundFile>& foundFiles,
                            const std::map<std::string, uint64_t>& folderOfType) {
  for (const FoundFile& file : foundFiles) {
    auto listed = folderOfType.find(file.type());
    const uint64_t folder = listed == folderOfType.end() ? otherKey_ : listed->second;
    Node* node = findNode(folder);
    if (!node) {
      DebugLog() << "CbrMapImpl(124): " << folder << "\n";
      continue;
    }
    Elem entry = foundFileEntry(file);
    entry.set(Elem::HAS_UNREADABLE, touchesUnreadable(entry));
    addElem(*node, entry);
  }
}

bool MapImpl::touchesUnreadable(const Elem& entry) const {
  if (entry.Size == 0) return false;
  // Sectors past the end of the Source (a scan of a larger Source, a damaged
  // saved scan) cannot be read either.
  if (bytesOnSource(entry.Address, entry.Size) < entry.Size) return true;
  return drive_.hasUnreadable(entry.Address, sectorsFor(entry.Size));
}

Node* MapImpl::createNode(uint64_t key, Elem& out) {
  DebugLog() << "CbrMapImpl(232): " << key << "\n";
  out = Elem(std::string(), key, NONE64, NONE64, TIME_UNKNOWN);
  out.set(Elem::DIRECTORY, true);
  return addPendingNode(key, Node(Node::ELEMS_SORTED, rootKey()));
}

std::vector<StatusFilter> MapImpl::statusFilters() const {
  // Every found file is where its content says: only sector errors tell them apart.
  return {
      {FILTER_HIDE_STATUS3, FILTER_ONLY_STATUS3, N_("Good Files"), "valid"},
      {FILTER_HIDE_UNREADABLE, FILTER_ONLY_UNREADABLE, N_("Files With Sector Errors"), "errors"},
  };
}

std::vector<FilterRow> MapImpl::filterRows() const {
  return {
      {N_("_Good Files"), FILTER_HIDE_STATUS3, FILTER_ONLY_STATUS3},
      {N_("_Possible Files"), FILTER_HIDE_STATUS2, FILTER_ONLY_STATUS2},
      {N_("Poor _Files"), FILTER_HIDE_STATUS1, FILTER_ONLY_STATUS1},
      {N_("Files With Sector _Errors"), FILTER_HIDE_UNREADABLE, FILTER_ONLY_UNREADABLE},
  };
}

StatusGrade MapImpl::statusGrade(int code, bool) const {
  // Nothing confirms a found file's name or size: at best Good.
  if (code == STATUS_VALID) return GRADE_GOOD;
  if (code == STATUS_FOUND) return GRADE_POSSIBLE;
  return GRADE_POOR;
}

void MapImpl::fsInformation(std::ostream&) { DebugLog() << "CbrMapImpl(263): " << "ostreamPartitionInfo" << "\n"; }

void MapImpl::entryInformation(std::ostream&, ElemRef, Node&, Elem&) {
  DebugLog() << "CbrMapImpl(257): " << "ostreamInfo" << "\n";
}

}  // namespace tree::cbr
