#include "cbr/ModuleRegistry.h"

#include <vector>

namespace cbr {

void ModuleRegistry::add(const std::string& name, FileModulePtr module) { modules_[name] = std::move(module); }

FileModulePtr ModuleRegistry::find(const std::string& name) const {
  auto it = modules_.find(name);
  return it == modules_.end() ? nullptr : it->second;
}

namespace {

struct ModuleEntry {
  FileModulePtr module;
  std::vector<std::string> names;
};

// One line per module class: the instance and every name the pattern file may use for it.
// No format modules are built in yet, so cbr.files names none and matches by signature only.
std::vector<ModuleEntry> moduleTable() { return {}; }

}  // namespace

void registerFileModules(ModuleRegistry& registry) {
  for (const ModuleEntry& entry : moduleTable()) {
    for (const std::string& name : entry.names) registry.add(name, entry.module);
  }
}

}  // namespace cbr
