#include "ntfs/NTFSMapImpl.h"

#include "main/DebugLog.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "ntfs/NtfsEntry.h"
#include "ondisk/ntfs/NtfsRecordText.h"

namespace tree {

NTFSMapImpl::NTFSMapImpl(DriverPtr source, const NTFS_FS_PARAMS& params, std::vector<ntfs::RunlistEntry> mftRunlist,
                         std::vector<UnreadableRange> unreadable)
    : MapImpl(kRootRecord, false, true),
      drive_(std::move(source), params, std::move(unreadable)),
      parser_(drive_),
      dataReader_(parser_) {
  parser_.cache().setMftRunlist(std::move(mftRunlist));
  records_ = parser_.cache().recordCount();
  processed_.assign(records_ / 64 + 1, 0);
  Elem root;
  Node* node = createNode(kRootRecord, root);
  node->Parent = KEY_TOP;
  rootListingLost_ = root.has(Elem::INVALID_DIRECTORY);
}

void NTFSMapImpl::markProcessed(uint64_t record) {
  if (record >= records_) {
    DebugLog() << "NtfsFileParser(155): " << record << '\n';
    return;
  }
  if (!isProcessed(record)) {
    processed_[record / 64] |= uint64_t{1} << (record % 64);
    ++processedCount_;
  }
}

bool NTFSMapImpl::readEntry(uint64_t address, Elem& out) {
  // Stream entries and pseudo keys are no records.
  if (address >= records_ || isProcessed(address)) return false;
  markProcessed(address);
  if (!parser_.loadFile(address)) return false;
  for (uint64_t record : parser_.cache().loadedRecords()) markProcessed(record);
  if (parser_.torn()) tornRecords_.insert(address);
  if (!ntfs::describeCurrentFile(parser_, out)) return false;
  if (!out.isDirectory()) rememberStreams(address);
  // A parent already stored is a directory; only one not met yet is looked at.
  if (out.Address != address && out.Address < records_ && !findNode(out.Address) && namesNoDirectory(out.Address))
    out.Address = KEY_NONE;
  return true;
}

bool NTFSMapImpl::namesNoDirectory(uint64_t parent) {
  const uint64_t own = parser_.currentRecord();
  const bool file = parser_.loadFile(parent) && !parser_.isDirectory();
  // The caller goes on with its own record (its directory listing, its streams).
  parser_.loadFile(own);
  return file;
}

void NTFSMapImpl::rememberStreams(uint64_t record) {
  std::vector<StreamInfo> infos;
  for (const ntfs::NamedStream& named : parser_.namedDataStreams()) {
    if (infos.size() >= kMaxStreams) break;
    ntfs::StreamDescriptor stream;
    StreamInfo info{named.text, 0, false};
    // A stream that cannot be read is still listed: its entry reads as unreadable.
    if (readNamedStream(named, stream)) {
      info.size = stream.realSize;
      info.unreadable = parser_.hasUnreadableData(stream);
    } else {
      info.unreadable = true;
    }
    infos.push_back(std::move(info));
  }
  if (!infos.empty()) streams_[record] = std::move(infos);
}

Node* NTFSMapImpl::createNode(uint64_t key, Elem& out) {
  Node node(Node::ATTACHED, KEY_NONE);
  if (readEntry(key, out)) {
    node.Parent = out.Address;
    if (!parser_.readDirectory(node)) out.set(Elem::INVALID_DIRECTORY, true);
  } else {
    out = Elem();
    out.Flags = Elem::DIRECTORY | Elem::INVALID_DIRECTORY | Elem::VISIBLE;
    out.setLinkKind(Elem::FROM);
  }
  out.Address = key;
  return addPendingNode(key, node);
}

void NTFSMapImpl::checkStatuses(Node& node) {
  // The statuses are the link kinds; what is added here are the named streams
  // of the files, beside each file with its flags.
  const size_t count = node.count();
  for (size_t i = 0; i < count; ++i) {
    if (isStale(node.elem(i))) node.elem(i).set(Elem::STALE, true);
    const Elem file = node.elem(i);
    if (file.isDirectory() || file.isPseudo() || streamOf(file.Address) != 0) continue;
    // The streams of the record are those of the file that took it over.
    if (file.has(Elem::STALE)) continue;
    auto found = streams_.find(file.Address);
    if (found == streams_.end()) continue;
    uint64_t k = 0;
    for (const StreamInfo& info : found->second) {
      ++k;
      Elem stream(file.Name + ":" + info.name, file.Address | (k << kStreamShift), NONE64, info.size, file.Time);
      stream.Flags = file.Flags & (Elem::DELETED | Elem::VISIBLE | Elem::SYSTEM | Elem::TORN | Elem::LINK_MASK);
      stream.set(Elem::HAS_UNREADABLE, info.unreadable);
      node.Elems.push_back(stream);
    }
  }
  node.State = Node::STATUSES_CHECKED;
}

bool NTFSMapImpl::isStale(const Elem& elem) {
  if (elem.has(Elem::STALE)) return true;
  // Only a listing entry no record confirmed keeps a reference of its own to
  // compare; a sequence number of 0 is not kept and not checked.
  if (elem.isPseudo() || elem.isDirectory() || elem.linkKind() != Elem::TO || elem.Generation == 0) return false;
  const uint64_t record = recordOf(elem.Address);
  if (streamOf(elem.Address) != 0 || record >= records_ || !parser_.loadFile(record)) return false;
  const uint16_t current = parser_.sequenceNumber();
  return current != 0 && current != elem.Generation;
}

EntryProblem NTFSMapImpl::entryProblem(const Elem& elem) {
  EntryProblem problem;
  if (elem.isPseudo()) return problem;
  if (elem.has(Elem::STALE)) {
    problem.unrecoverable = true;
    const uint64_t record = recordOf(elem.Address);
    Elem holder;
    if (record < records_ && parser_.loadFile(record) && ntfs::describeCurrentFile(parser_, holder))
      problem.text = formatText(_("its file record now holds another file, %1: the data of this name is gone"),
                                displayText(holder.Name));
    else
      problem.text = _("its file record now holds another file: the data of this name is gone");
  } else if (elem.has(Elem::TORN)) {
    problem.text = tornRecords_.count(recordOf(elem.Address))
                       ? _("a sector of its file record is torn: the file may be damaged")
                       : _("a sector of the folder index that lists it is torn: its name, size or time may be wrong");
  }
  return problem;
}

bool NTFSMapImpl::sameEntry(const Elem& listed, const Elem& claimed) {
  return listed.isDirectory() == claimed.isDirectory() && listed.Name == claimed.Name;
}

void NTFSMapImpl::addUnlinkedEntries() {
  for (uint64_t r = 0; r < records_; ++r) {
    if (isProcessed(r)) continue;
    Elem s;
    if (!readEntry(r, s)) continue;
    const uint64_t parent = s.Address;
    s.Address = r;
    // Without the root's own listing nothing can be told lost from the root:
    // what names the root as its parent stays there.
    Node* root = rootListingLost_ && parent == kRootRecord ? findNode(kRootRecord) : nullptr;
    if (parser_.isDirectory()) {
      Node node(Node::ATTACHED, parent);
      if (!parser_.readDirectory(node)) s.set(Elem::INVALID_DIRECTORY, true);
      Node* stored = addPendingNode(r, node);
      if (root) addElem(*root, s);
      else linkUpwards(stored, s);
      reportPath(r);
    } else if (root) {
      addElem(*root, s);
    } else {
      linkToParent(parent, s);
    }
  }
  checkIntegrity();
}

void NTFSMapImpl::entryInformation(std::ostream& stream, ElemRef, Node&, Elem& elem) {
  const uint64_t record = recordOf(elem.Address);
  stream << "---\n" << _("MFT Index") << ": " << record << ", " << _("LBA") << ": " << elemLba(record) << "\n";
  std::vector<uint8_t> bytes;
  if (record < records_ && parser_.cache().readRaw(record, bytes) && bytes.size() >= ntfs::kRecordSectorSize) {
    ntfs::recordText(stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
  } else {
    stream << _("Cannot read file record") << " " << record << "\n";
  }
  stream << "---\n";
}

void NTFSMapImpl::fsInformation(std::ostream& stream) {
  stream << _("NTFS Drive Parameters") << ":\n" << drive_.params().text();
}

}  // namespace tree
