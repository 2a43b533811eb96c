#pragma once
// What the file-type module tests share: the files made by real tools (once
// per test run), and one call that tests a sector and measures a candidate the
// way the content scanner does, through an in-memory Source.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cbr/FileModule.h"
#include "cbr/ModuleRegistry.h"
#include "cbr/Scanner.h"
#include "storage/ReaderMemory.h"
#include "support/TestUtil.h"
#include "TestModules.h"

namespace testcbr {

// Every file the content scanner reports, in the order it found them.
class FoundFiles : public cbr::Scanner::Callback {
 public:
  void found(const FoundFile& file) override { files.push_back(file); }
  std::vector<FoundFile> files;
};

// The image scanned sector by sector, as the Deep Scan does, with every module
// and the pattern file the program ships.
inline FoundFiles scanWithShippedPatterns(const std::vector<uint8_t>& image) {
  cbr::ModuleRegistry registry;
  cbr::registerFileModules(registry);
  dt::ReaderMemory reader(image);
  cbr::Scanner scanner(reader, registry);
  FoundFiles found;
  scanner.load(TOLVEX_SOURCE_DIR "/data/cbr.files", &found);
  feed(scanner, image);
  return found;
}

inline std::string sha256(const uint8_t* data, size_t length) {
  gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA256, data, length);
  std::string text(sum);
  g_free(sum);
  return text;
}

// Folder holding what a fixture script (tests/fixtures/make_cbr_files.sh and
// its kin) made; "" when it failed. Every test runs in a process of its own,
// so the files are made once per version of the script and kept in the build
// tree; parallel runs race to rename their copy into place and the loser drops
// its own.
inline std::string makeFilesOnce(const std::string& scriptName) {
  const std::string script = testutil::fixture(scriptName);
  const std::vector<uint8_t> text = testutil::readFile(script);
  gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA1, text.data(), text.size());
  const std::string root = std::string(TOLVEX_BIN_DIR) + "/test-fixtures";
  const std::string done = root + "/cbr-" + std::string(sum).substr(0, 12);
  g_free(sum);
  if (g_file_test((done + "/.complete").c_str(), G_FILE_TEST_EXISTS)) return done;
  g_mkdir_with_parents(root.c_str(), 0755);
  const std::string work = root + "/making-" + std::to_string(getpid());
  if (testutil::run("rm -rf '" + work + "' && " + script + " '" + work + "' >/dev/null 2>&1 && touch '" + work +
                    "/.complete'") != 0)
    return std::string();
  if (g_rename(work.c_str(), done.c_str()) != 0) testutil::run("rm -rf '" + work + "'");
  return g_file_test((done + "/.complete").c_str(), G_FILE_TEST_EXISTS) ? done : std::string();
}

inline const std::string& madeFiles() {
  static const std::string path = makeFilesOnce("make_cbr_files.sh");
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
