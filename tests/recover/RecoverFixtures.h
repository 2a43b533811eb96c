#pragma once
// A fake tree whose files carry bytes, and helpers that look at what a
// recovery left on disk.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tree/Recoverer.h"
#include "tree/FakeMap.h"

namespace recovertest {

// recoverElem streams the bytes of `data` through the sink in pieces, as a
// file system's reader would. `unreadable` files come back filled (false);
// `failing` files make the sink fail after their first piece, `filling` ones
// as a full Destination does; `throwing` files raise an unexpected error.
class DataMap : public faketree::FakeMap {
 public:
  using FakeMap::FakeMap;

  std::map<uint64_t, std::vector<uint8_t>> data;
  std::set<uint64_t> unreadable;
  std::set<uint64_t> failing;
  std::set<uint64_t> filling;
  std::set<uint64_t> throwing;
  uint32_t piece = 700;

  tree::RecoveryResult recoverElem(tree::Recoverer& sink, const std::vector<std::string>& path,
                                   const tree::Elem& elem) override {
    if (throwing.count(elem.Address)) throw std::runtime_error("DataMap(33)");
    sink.beginFile(RecoveryItem{elem.Name, elem.Size, elem.Time}, path);
    const std::vector<uint8_t>& bytes = data[elem.Address];
    for (size_t offset = 0; offset < bytes.size(); offset += piece) {
      if (offset > 0 && failing.count(elem.Address))
        throw tree::Recoverer::Exception("Cannot write to file\n(" + elem.Name + ")");
      if (offset > 0 && filling.count(elem.Address))
        throw tree::Recoverer::DestinationFull("Cannot write to file\n(" + elem.Name + ")\nNo space left on device");
      sink.writeData(bytes.data() + offset, uint32_t(std::min<size_t>(piece, bytes.size() - offset)));
    }
    sink.endFile();
    return !unreadable.count(elem.Address);
  }
};

// Every entry below root, relative, without following links; directories end in "/".
inline std::set<std::string> listTree(const std::string& root, const std::string& prefix = "") {
  std::set<std::string> out;
  DIR* dir = opendir((root + "/" + prefix).c_str());
  if (!dir) return out;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string relative = prefix + name;
    struct stat info;
    if (lstat((root + "/" + relative).c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      out.insert(relative + "/");
      for (const std::string& inner : listTree(root, relative + "/")) out.insert(inner);
    } else {
      out.insert(relative);
    }
  }
  closedir(dir);
  return out;
}

// Only the files (and links) of listTree.
inline std::set<std::string> listFiles(const std::string& root) {
  std::set<std::string> files;
  for (const std::string& entry : listTree(root))
    if (entry.back() != '/') files.insert(entry);
  return files;
}

inline std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7 + i / 251);
  return bytes;
}

}  // namespace recovertest
