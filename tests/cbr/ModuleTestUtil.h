#pragma once
// What the file-type module tests share: the files made by real tools (once
// per test run), and one call that tests a sector and measures a candidate the
// way the content scanner does, through an in-memory Source.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cbr/FileModule.h"
#include "cbr/ModuleRegistry.h"
#include "storage/ReaderMemory.h"
#include "support/TestUtil.h"

namespace testcbr {

// Folder holding what tests/fixtures/make_cbr_files.sh made; "" when it failed.
inline const std::string& madeFiles() {
  static testutil::TempDir dir;
  static const bool made = testutil::run(testutil::fixture("make_cbr_files.sh") + " " + dir.path() + " >/dev/null 2>&1") == 0;
  static const std::string path = made ? dir.path() : std::string();
  return path;
}

inline std::vector<uint8_t> madeFile(const std::string& name) {
  if (madeFiles().empty()) return {};
  return testutil::readFile(madeFiles() + "/" + name);
}

inline std::vector<uint8_t> junk(size_t length, uint32_t seed = 4711) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(length);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

inline std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

inline cbr::FileModulePtr module(const std::string& name) {
  static cbr::ModuleRegistry registry = [] {
    cbr::ModuleRegistry r;
    cbr::registerFileModules(r);
    return r;
  }();
  return registry.find(name);
}

struct Measured {
  bool checked = false;
  bool accepted = false;
  uint64_t size = 0;
  std::string type;
  std::string name;
  bool hasTime = false;
  uint32_t time = 0;
};

// check() on the first sector (with up to three more held, as the scan holds
// them), then analyze() with the candidate's window being all of bytes.
inline Measured measure(const std::string& moduleName, const std::vector<uint8_t>& bytes) {
  Measured result;
  cbr::FileModulePtr m = module(moduleName);
  if (!m) {
    ADD_FAILURE() << "no module " << moduleName;
    return result;
  }
  std::vector<uint8_t> sector(bytes.begin(), bytes.begin() + static_cast<long>(std::min<size_t>(bytes.size(), 2048)));
  sector.resize(std::max<size_t>(sector.size(), 512), 0);
  result.checked = m->check(sector.data(), std::min<size_t>(sector.size(), bytes.size() < 512 ? 512 : sector.size()));
  dt::ReaderMemory reader(bytes);
  FoundFile file;
  result.accepted = m->analyze(reader, file);
  if (result.accepted) {
    result.size = file.size;
    result.type = file.type();
    result.name = file.name();
    result.hasTime = file.time(result.time);
  }
  return result;
}

}  // namespace testcbr
