// File data of the NTFS tree: recovery, viewing and the sector of a record.
#include <algorithm>
#include <climits>

#include "main/DebugLog.h"
#include "main/Intl.h"
#include "ntfs/NTFSMapImpl.h"
#include "tree/Recoverer.h"

namespace tree {

bool NTFSMapImpl::streamOfElem(const Elem& elem, ntfs::StreamDescriptor& stream) {
  const uint64_t record = recordOf(elem.Address);
  const uint64_t k = streamOf(elem.Address);
  if (elem.isPseudo() || record >= records_ || !parser_.loadFile(record)) return false;
  if (k == 0) return parser_.dataStream(stream);
  const std::vector<ntfs::NamedStream> named = parser_.namedDataStreams();
  if (k > named.size()) return false;
  return readNamedStream(named[k - 1], stream);
}

bool NTFSMapImpl::readNamedStream(const ntfs::NamedStream& named, ntfs::StreamDescriptor& stream) {
  if (!parser_.readStreamOf(ntfs::kAttrData, ConstArray(named.name.data(), uint32_t(named.name.size())), stream))
    return false;
  // The volume's list of bad clusters is a stream as long as the volume that
  // maps the bad clusters over holes; it holds no data of any file, so it is
  // empty, never a volume-sized file of zeros.
  if (parser_.currentRecord() == kBadClusterRecord && named.text == "$Bad") stream = ntfs::StreamDescriptor{};
  return true;
}

RecoveryResult NTFSMapImpl::recoverElem(Recoverer& recoverer, const std::vector<std::string>& path, const Elem& elem) {
  // The record holds another file now: its bytes never go out under this name.
  if (isStale(elem)) {
    DebugLog() << "NTFSMapImpl(24): " << "stale entry " << elem.Address << '\n';
    return RecoveryResult::notWritten(entryProblem(elem).text);
  }
  ntfs::StreamDescriptor stream;
  if (!streamOfElem(elem, stream)) {
    if (!elem.isPseudo() && streamOf(elem.Address) == 0 && parser_.currentRecord() == recordOf(elem.Address) &&
        parser_.lacksDataStream()) {
      // Nothing to read is nothing lost: the file comes back empty and whole.
      recoverer.beginFile(RecoveryItem{elem.Name, 0, elem.Time}, path);
      recoverer.endFile();
      return !parser_.torn();
    }
    DebugLog() << "NTFSMapImpl(28): " << elem.Address << '\n';
    return salvage(recoverer, path, elem);
  }
  // What a torn record says of the file may be wrong: it does not count as whole.
  const bool torn = parser_.torn();
  recoverer.beginFile(itemOf(elem, stream.realSize), path);
  const bool complete = streamTo(recoverer, stream);
  recoverer.endFile();
  return complete && !torn;
}

RecoveryItem NTFSMapImpl::itemOf(const Elem& elem, uint64_t size) const {
  RecoveryItem item{elem.Name, size, elem.Time};
  if (streamOf(elem.Address) != 0) item.StreamOf = elem.Name.substr(0, elem.Name.find(':'));
  return item;
}

bool NTFSMapImpl::streamTo(Recoverer& recoverer, const ntfs::StreamDescriptor& stream) {
  dataReader_.setRecoverer(&recoverer);
  bool complete = false;
  try {
    complete = dataReader_.readStream(stream);
  } catch (...) {
    dataReader_.setRecoverer(nullptr);
    throw;
  }
  dataReader_.setRecoverer(nullptr);
  return complete;
}

RecoveryResult NTFSMapImpl::salvage(Recoverer& recoverer, const std::vector<std::string>& path, const Elem& elem) {
  const uint64_t record = recordOf(elem.Address);
  // The records that did load stay in the parser's cache even when the file
  // as a whole did not.
  if (elem.isPseudo() || record >= records_ || !parser_.cache().isLoaded(record))
    return RecoveryResult::notWritten(_("its file record cannot be read"));
  ntfs::StreamDescriptor part;
  bool found = false;
  const uint64_t k = streamOf(elem.Address);
  if (k == 0) {
    found = parser_.salvageStreamOf(ntfs::kAttrData, ConstArray(nullptr, 0), part);
  } else {
    const std::vector<ntfs::NamedStream> named = parser_.namedDataStreams();
    if (k <= named.size()) {
      const ntfs::NamedStream& chosen = named[k - 1];
      found = parser_.salvageStreamOf(ntfs::kAttrData,
                                      ConstArray(chosen.name.data(), uint32_t(chosen.name.size())), part);
    }
  }
  if (found) {
    // Begun and never ended: the caller keeps it apart as incomplete.
    recoverer.beginFile(itemOf(elem, elem.Size), path);
    streamTo(recoverer, part);
  }
  return RecoveryResult::notWritten(_("where its data lies cannot be told from its file record"));
}

int NTFSMapImpl::readElemData(const Elem& elem, void* buffer, uint32_t length, uint64_t offset) {
  ntfs::StreamDescriptor stream;
  if (isStale(elem) || !streamOfElem(elem, stream)) return -5;
  const uint64_t size = std::min(elem.Size, stream.realSize);
  if (offset >= size) return 0;
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>({length, size - offset, INT_MAX}));
  if (n == 0) return 0;
  if (!parser_.readStreamRange(stream, offset, n, static_cast<uint8_t*>(buffer))) return -5;
  return static_cast<int>(n);
}

uint64_t NTFSMapImpl::elemLba(uint64_t address) {
  if (address > LAST_REAL_ADDRESS) return NONE64;
  const uint64_t lba = parser_.recordLba(recordOf(address));
  return lba == NTFSDrive::kNoLba ? NONE64 : lba;
}

}  // namespace tree
