#pragma once
// Building the NTFS tree of an image in memory and walking it.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/Array.h"
#include "ntfs/NtfsMapMaker.h"
#include "ntfs/RecordRuns.h"
#include "ondisk/ntfs/NtfsAttribute.h"
#include "ondisk/ntfs/NtfsRecord.h"
#include "storage/Driver.h"
#include "storage/ReaderMemory.h"
#include "tree/BuildMap.h"
#include "tree/Recoverer.h"

namespace ntfsmap {

using Tree = std::unique_ptr<tree::NTFSMapImpl>;
using Listing = std::map<std::string, tree::Elem>;  // "docs/nested/deep.txt" -> entry

inline NTFS_FS_PARAMS paramsOf(const std::vector<uint8_t>& bytes) {
  NTFS_FS_PARAMS params;
  makeNtfsFsParams(0, ConstArray(bytes.data(), 512), params);
  return params;
}

// The runs of file records a sector scan would report.
inline std::vector<NtfsRecordRun> scannedRuns(const std::vector<uint8_t>& bytes) {
  return ntfs::fileRecordRuns(ConstArray(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

inline DriverPtr driverOver(std::vector<uint8_t> bytes) {
  return std::make_shared<Driver>(std::make_shared<dt::ReaderMemory>(std::move(bytes)), 512);
}

inline Tree buildTree(const std::vector<uint8_t>& bytes, const NTFS_FS_PARAMS& params,
                      const std::vector<NtfsRecordRun>& runs = {}) {
  Tree map = tree::createNtfsMap(driverOver(bytes), params, runs, {}, nullptr);
  if (map) tree::finishMap(*map, nullptr, false);
  return map;
}

inline void walkNode(tree::NTFSMapImpl& map, uint64_t key, const std::string& prefix, Listing& out,
                     std::set<uint64_t>& entered) {
  if (!entered.insert(key).second) return;
  tree::Node* node = map.getNode(key);
  if (!node) return;
  const std::vector<tree::Elem> elems = node->Elems;
  for (const tree::Elem& elem : elems) {
    const std::string path = prefix + elem.Name;
    out.emplace(path, elem);
    if (elem.isDirectory()) walkNode(map, elem.Address, path + "/", out, entered);
  }
}

inline Listing walk(tree::NTFSMapImpl& map) {
  Listing out;
  std::set<uint64_t> entered;
  walkNode(map, map.rootKey(), "", out, entered);
  return out;
}

// Offsets in an image of the record of `path` and of the first attribute of
// `type` in it, for patching copies of the image.
inline uint64_t recordOffsetIn(const std::vector<uint8_t>& bytes, const std::string& path) {
  Tree map = buildTree(bytes, paramsOf(bytes));
  return map->elemLba(walk(*map).at(path).Address) * 512;
}

inline uint64_t attributeOffsetIn(const std::vector<uint8_t>& bytes, const std::string& path, uint32_t type) {
  const uint64_t at = recordOffsetIn(bytes, path);
  std::vector<uint8_t> record(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + 1024));
  ntfs::applyFixup(Array(record.data(), 1024), true);
  ntfs::FileRecordHeader header;
  ntfs::parseFileRecordHeader(ConstArray(record.data(), 1024), header);
  uint64_t found = 0;
  ntfs::walkAttributes(ConstArray(record.data(), 1024), header, [&](const ntfs::AttributeHeader& a) {
    if (a.type != type) return true;
    found = at + a.offset;
    return false;
  });
  if (!found) throw std::runtime_error("no attribute");
  return found;
}

// The whole data of an entry as recovery streams it.
class CollectingRecoverer : public tree::Recoverer {
 public:
  std::vector<uint8_t> bytes;
  void beginFile(RecoveryItem, const std::vector<std::string>&) override { bytes.clear(); }
  void writeData(const void* data, uint32_t length) override {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  }
  void endFile() override {}
};

inline std::vector<uint8_t> recovered(tree::NTFSMapImpl& map, const tree::Elem& elem, bool* complete = nullptr) {
  CollectingRecoverer sink;
  const bool ok = map.recoverElem(sink, {}, elem).whole();
  if (complete) *complete = ok;
  return sink.bytes;
}

// The image as a volume leaves it when the file `gone` was deleted and its
// record taken over by the file `taker`, but the folder's entry for `gone`
// stayed behind: the entry names taker's record under an older sequence
// number, and gone's own record is a file record no more. ASCII names only.
inline std::vector<uint8_t> withStaleEntry(const std::vector<uint8_t>& clean, const std::string& gone,
                                           const std::string& taker) {
  Tree map = buildTree(clean, paramsOf(clean));
  const Listing listing = walk(*map);
  const uint64_t goneRecord = listing.at(gone).Address;
  const uint64_t folderRecord = listing.at(gone.substr(0, gone.rfind('/'))).Address;
  const uint64_t takerRecord = listing.at(taker).Address;
  const uint64_t goneAt = map->elemLba(goneRecord) * 512;
  const uint64_t takerAt = map->elemLba(takerRecord) * 512;
  const uint16_t takerSequence = static_cast<uint16_t>(clean[takerAt + 16] | (clean[takerAt + 17] << 8));
  const uint64_t older = takerSequence > 1 ? takerSequence - 1u : takerSequence + 1u;

  std::vector<uint8_t> bytes = clean;
  auto u64At = [&](uint64_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[at + static_cast<uint64_t>(i)];
    return v;
  };
  std::string utf16;
  for (char c : gone.substr(gone.rfind('/') + 1)) utf16 += std::string{c, '\0'};
  // An index entry: the file reference, 16 bytes of entry header, then its
  // FILE_NAME key with the parent's reference first and the name at 66.
  constexpr uint64_t kNameInEntry = 16 + 66, kParentInEntry = 16, kMask = 0x0000FFFFFFFFFFFFull;
  int patched = 0;
  for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), utf16.begin(), utf16.end())) != bytes.end(); ++at) {
    const uint64_t name = static_cast<uint64_t>(at - bytes.begin());
    if (name < kNameInEntry) continue;
    const uint64_t entry = name - kNameInEntry;
    if ((u64At(entry) & kMask) != goneRecord || (u64At(entry + kParentInEntry) & kMask) != folderRecord) continue;
    // The reference must not hold a sector's update sequence word.
    if (entry % 512 > 502) throw std::runtime_error("entry reference across a sector end");
    const uint64_t reference = takerRecord | (older << 48);
    for (int i = 0; i < 8; ++i) bytes[entry + static_cast<uint64_t>(i)] = static_cast<uint8_t>(reference >> (8 * i));
    ++patched;
  }
  if (patched == 0) throw std::runtime_error("no index entry of " + gone);
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(goneAt), bytes.begin() + static_cast<std::ptrdiff_t>(goneAt + 4), 0);
  return bytes;
}

}  // namespace ntfsmap
