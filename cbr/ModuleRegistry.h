#pragma once
// Names the pattern file uses for file-type modules, resolved while loading.
#include <map>
#include <set>
#include <string>

#include "cbr/FileModule.h"

namespace cbr {

class ModuleRegistry {
 public:
  // A later registration of the same name replaces the earlier one. nests:
  // a file of this module may hold another one starting on a sector of its
  // own, so the scanner tests the sectors inside a measured file again.
  // unclaimedOnly: the module's files are only looked for in sectors that
  // no file measured by any module covers, since anything else may hold them.
  void add(const std::string& name, FileModulePtr module, bool nests = false, bool unclaimedOnly = false);
  // Null when the name is unknown.
  FileModulePtr find(const std::string& name) const;
  bool nests(const FileModule* module) const { return nesting_.count(module) > 0; }
  bool unclaimedOnly(const FileModule* module) const { return unclaimed_.count(module) > 0; }
  size_t size() const { return modules_.size(); }
  // Each module once, whatever number of names it is registered under.
  std::set<FileModulePtr> modules() const;

 private:
  std::map<std::string, FileModulePtr> modules_;
  std::set<const FileModule*> nesting_;
  std::set<const FileModule*> unclaimed_;
};

// Fills the registry with every file-type module the program carries.
void registerFileModules(ModuleRegistry& registry);

}  // namespace cbr
