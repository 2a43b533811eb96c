#pragma once
// Names the pattern file uses for file-type modules, resolved while loading.
#include <map>
#include <string>

#include "cbr/FileModule.h"

namespace cbr {

class ModuleRegistry {
 public:
  // A later registration of the same name replaces the earlier one.
  void add(const std::string& name, FileModulePtr module);
  // Null when the name is unknown.
  FileModulePtr find(const std::string& name) const;
  size_t size() const { return modules_.size(); }

 private:
  std::map<std::string, FileModulePtr> modules_;
};

// Fills the registry with every file-type module the program carries.
void registerFileModules(ModuleRegistry& registry);

}  // namespace cbr
