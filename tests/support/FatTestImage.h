/*
 * Builds each fixture volume once per variant and caches it, then gives tests a path from raw
 * bytes to a walked tree. A test copies `volume(kind).bytes`, patches FAT or directory entries
 * through the offset helpers, wraps the copy with `driverOver` and passes it to `buildTree`.
 * `walk` then maps paths to entries, and `readAll`, `streamAll` and `statusText` inspect those
 * entries. `volume` calls `useUtc` first, so times are read in UTC.
 */
#pragma once
// FAT volumes with a known tree, made once per run and per variant by
// tests/fixtures/make_fat_tree.sh, and helpers to patch copies of them, build
// their trees and walk them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "storage/ReaderMemory.h"
#include "fat/FatMapMaker.h"
#include "ondisk/fat/FatEntry.h"
#include "storage/Driver.h"
#include "support/TestUtil.h"
#include "tree/BuildMap.h"
#include "tree/MapIterator.h"

namespace fattest {

using MemoryReader = dt::ReaderMemory;

// The driver is given 512-byte sectors, matching the 512 used by every offset helper here.
inline DriverPtr driverOver(std::vector<uint8_t> bytes) {
  return std::make_shared<Driver>(std::make_shared<MemoryReader>(std::move(bytes)), 512);
}

// The fixture writes its times in UTC; the tree converts them as local time.
inline void useUtc() {
  // The static initializer runs once per process, and `tzset` makes later local-time conversions
  // pick up the new TZ.
  static const bool done = [] {
    setenv("TZ", "UTC", 1);
    tzset();
    return true;
  }();
  (void)done;
}

// Owns the temporary directory the fixture script fills; `src` and `deleted` are paths inside it.
struct Volume {
  testutil::TempDir dir;
  std::vector<uint8_t> bytes;
  FAT_FS_PARAMS params;
  FatType type = FatType::None;
  uint64_t clusterBytes = 0;
  std::string src() const { return dir.file("src"); }
  std::string deleted() const { return dir.file("deleted"); }
};

inline const Volume& volume(const std::string& kind) {
  // Entries are never erased, so references returned earlier stay valid for the whole run.
  static std::map<std::string, std::unique_ptr<Volume>> made;
  useUtc();
  auto& slot = made[kind];
  if (!slot) {
    auto v = std::make_unique<Volume>();
    const std::string script = testutil::fixture("make_fat_tree.sh");
    // Paths are single-quoted for the shell, and a nonzero exit aborts with an exception.
    if (testutil::run("'" + script + "' '" + v->dir.path() + "' " + kind) != 0) throw std::runtime_error("fixture");
    v->bytes = testutil::readFile(v->dir.file("volume.img"));
    // Only the first 512 bytes, the boot sector, are parsed into params.
    if (v->bytes.size() < 512 || !makeFatFsParams(0, ConstArray(v->bytes.data(), 512), v->params))
      throw std::runtime_error("boot sector");
    v->type = fatTypeFromFatSectors(v->params.sectorsPerFat);
    // For example, 4 sectors per cluster gives 2048 bytes.
    v->clusterBytes = uint64_t{v->params.sectorsPerCluster} * 512;
    slot = std::move(v);
  }
  return *slot;
}

// ---- Patching a copy of the image ----

inline Array fatView(std::vector<uint8_t>& bytes, const FAT_FS_PARAMS& p, bool mirror) {
  // The second FAT copy is selected by `fatMirrLba`; the view spans `sectorsPerFat` sectors.
  const uint64_t lba = mirror ? p.fatMirrLba : p.fatLba;
  return Array(bytes.data() + lba * 512, p.sectorsPerFat * 512);
}

inline uint32_t fatEntry(std::vector<uint8_t>& bytes, const Volume& v, uint32_t cl) {
  return readFatEntry(v.type, cl, fatView(bytes, v.params, false));
}

// Both copies unless only the first is asked for.
inline void setFatEntry(std::vector<uint8_t>& bytes, const Volume& v, uint32_t cl, uint32_t value, bool firstOnly = false) {
  writeFatEntry(v.type, cl, fatView(bytes, v.params, false), value);
  if (!firstOnly) writeFatEntry(v.type, cl, fatView(bytes, v.params, true), value);
}

inline uint64_t clusterOffset(const Volume& v, uint64_t cl) {
  // Data clusters are numbered from 2. For example, `dataClusterLba` 100 with 4 sectors per
  // cluster puts cluster 5 at (100 + 12) * 512 = 57344.
  return (uint64_t{v.params.dataClusterLba} + (cl - 2) * v.params.sectorsPerCluster) * 512;
}

// Byte offset of the 32-byte entry `index` of the directory `key` (1 = fixed root).
inline uint64_t entryOffset(std::vector<uint8_t>& bytes, const Volume& v, uint64_t key, uint64_t index) {
  // Key 1 means the fixed root area only when `rootDirEntries` is nonzero; otherwise the root is a
  // cluster chain like any directory.
  if (key == 1 && v.params.rootDirEntries != 0) return uint64_t{v.params.rootDirLba} * 512 + index * 32;
  const uint64_t perCluster = v.clusterBytes / 32;
  uint64_t cl = key;
  // Follows the FAT chain once per full cluster skipped. With 2048-byte clusters (64 entries),
  // index 70 follows one link and lands on entry 6.
  for (uint64_t i = 0; i < index / perCluster; ++i) cl = fatEntry(bytes, v, static_cast<uint32_t>(cl));
  return clusterOffset(v, cl) + (index % perCluster) * 32;
}

// ---- Building and walking ----

using Tree = std::unique_ptr<tree::FATMapImpl>;

// The phases buildMap runs, without a progress window.
inline Tree buildTree(DriverPtr driver, const FAT_FS_PARAMS& params, bool analyzeFats = false,
                      const std::vector<DirectoryRun>& runs = {}, const std::vector<UnreadableRange>& unreadable = {}) {
  Tree map = tree::createFatMap(std::move(driver), params, runs, unreadable, analyzeFats, nullptr);
  // Finishing is part of the build, so the returned map is ready to walk.
  tree::finishMap(*map, nullptr, true);
  return map;
}

struct Listed {
  tree::Elem elem;
  uint64_t parentKey = 0;
  uint32_t index = 0;
};
using Listing = std::map<std::string, Listed>;  // "Docs/Sub Folder/leaf.txt" -> entry

inline void walkNode(tree::FATMapImpl& map, uint64_t key, const std::string& prefix, Listing& out,
                     std::set<uint64_t>& entered) {
  // Each key is entered at most once, which stops loops formed by cross-linked directories.
  if (!entered.insert(key).second) return;
  tree::Node* node = map.getNode(key);
  if (!node) return;
  const std::vector<tree::Elem> elems = node->Elems;  // getNode of children may add entries here
  for (uint32_t i = 0; i < elems.size(); ++i) {
    const std::string path = prefix + elems[i].Name;
    // `index` is the position in the parent's `Elems`, which `statusText` uses to rebuild an
    // `ElemRef`.
    out[path] = Listed{elems[i], key, i};
    if (elems[i].isDirectory()) walkNode(map, elems[i].Address, path + "/", out, entered);
  }
}

inline Listing walk(tree::FATMapImpl& map) {
  Listing out;
  std::set<uint64_t> entered;
  walkNode(map, map.rootKey(), "", out, entered);
  return out;
}

inline std::vector<uint8_t> readAll(tree::FATMapImpl& map, const tree::Elem& elem, uint32_t chunk, int* failure = nullptr) {
  std::vector<uint8_t> data;
  std::vector<uint8_t> buffer(chunk);
  for (uint64_t offset = 0;;) {
    const int n = map.readElemData(elem, buffer.data(), chunk, offset);
    // A negative return is reported through `failure`, and both zero and negative end the loop.
    if (n < 0 && failure) *failure = n;
    if (n <= 0) break;
    data.insert(data.end(), buffer.begin(), buffer.begin() + n);
    offset += static_cast<uint64_t>(n);
  }
  return data;
}

inline std::vector<uint8_t> streamAll(tree::FATMapImpl& map, const tree::Elem& elem, bool* complete = nullptr) {
  std::vector<uint8_t> data;
  const bool ok = map.streamElemData(elem, [&](const uint8_t* p, uint32_t n) { data.insert(data.end(), p, p + n); });
  // `complete` receives `streamElemData`'s result, while the bytes gathered so far are returned
  // either way.
  if (complete) *complete = ok;
  return data;
}

inline std::string statusText(tree::FATMapImpl& map, const Listed& listed) {
  auto it = tree::createIterator(map, tree::ElemRef{listed.parentKey, listed.index}, false, false);
  std::string text;
  it->status(text, true);
  return text;
}

}  // namespace fattest
