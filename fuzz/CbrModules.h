#pragma once
// Runs file-type modules over arbitrary bytes the way the content scanner
// does: check() on the first sector, analyze() through an in-memory Source.
// A module may reject anything, but what it accepts must lie inside its window.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "cbr/ModuleRegistry.h"
#include "main/DebugLog.h"
#include "storage/ReaderMemory.h"
#include "storage/Sector.h"

namespace fuzzcbr {

inline const cbr::ModuleRegistry& registry() {
  static const cbr::ModuleRegistry modules = [] {
    selectDebugSink("null");
    cbr::ModuleRegistry r;
    cbr::registerFileModules(r);
    return r;
  }();
  return modules;
}

inline void run(std::initializer_list<const char*> names, const uint8_t* data, size_t size) {
  std::vector<uint8_t> sector(data, data + size);
  if (sector.size() < kSectorSize) sector.resize(kSectorSize, 0);
  for (const char* name : names) {
    const cbr::FileModulePtr module = registry().find(name);
    if (!module) abort();
    module->check(sector.data(), sector.size());
    dt::ReaderMemory reader(std::vector<uint8_t>(data, data + size));
    FoundFile file;
    if (module->analyze(reader, file) && (file.size == 0 || file.size > size)) abort();
  }
}

}  // namespace fuzzcbr
