#pragma once
// Building the NTFS tree of an image in memory and walking it.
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

}  // namespace ntfsmap
