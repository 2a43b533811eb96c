#include "cbr/ModuleRegistry.h"

#include <vector>

#include "cbr/FileModuleArj.h"
#include "cbr/FileModuleAsf.h"
#include "cbr/FileModuleBmp.h"
#include "cbr/FileModuleCrw.h"
#include "cbr/FileModuleDbx.h"
#include "cbr/FileModuleGif.h"
#include "cbr/FileModuleJpeg.h"
#include "cbr/FileModuleLzh.h"
#include "cbr/FileModuleMov.h"
#include "cbr/FileModuleMp3.h"
#include "cbr/FileModuleMpeg.h"
#include "cbr/FileModuleMts.h"
#include "cbr/FileModuleMxf.h"
#include "cbr/FileModuleOle.h"
#include "cbr/FileModulePng.h"
#include "cbr/FileModuleRaf.h"
#include "cbr/FileModuleRar.h"
#include "cbr/FileModuleRiff.h"
#include "cbr/FileModuleText.h"
#include "cbr/FileModuleTiff.h"
#include "cbr/FileModuleWmf.h"
#include "cbr/FileModuleX3F.h"
#include "cbr/FileModuleZip.h"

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

template <class Module>
FileModulePtr make() {
  return std::make_shared<Module>();
}

// One line per module class: the instance and every name the pattern file may use for it.
std::vector<ModuleEntry> moduleTable() {
  return {
      {make<FileModuleArj>(), {"arj"}},
      {make<FileModuleAsf>(), {"asf", "wma", "wmv"}},
      {make<FileModuleBmp>(), {"bmp"}},
      {make<FileModuleCrw>(), {"crw"}},
      {make<FileModuleDbx>(), {"dbx"}},
      {make<FileModuleGif>(), {"gif"}},
      {make<FileModuleJpeg>(), {"jpeg", "mpo"}},
      {make<FileModuleLzh>(), {"lzh"}},
      {make<FileModuleMov>(), {"mov", "mp4"}},
      {make<FileModuleMp3>(), {"mp3"}},
      {make<FileModuleMpeg>(), {"mpeg", "mpg", "m1v", "m2v"}},
      {make<FileModuleMts>(), {"mts"}},
      {make<FileModuleMxf>(), {"mxf"}},
      {make<FileModuleOle>(), {"ole", "doc", "xls", "ppt", "fla", "pub", "vsd", "mpp", "vsmacros", "rpt", "suo"}},
      {make<FileModulePng>(), {"png"}},
      {make<FileModuleRar>(), {"rar"}},
      {make<FileModuleRaf>(), {"raf"}},
      {make<FileModuleRiff>(), {"riff", "avi", "wav", "rmi", "ani"}},
      {make<FileModuleText>(), {"text", "html", "xml"}},
      {make<FileModuleTiff>(),
       {"tiff", "tif", "nef", "mrw", "mos", "orf", "cr2", "dcr", "dng", "kdc", "k25", "pef", "arw", "sr2", "srf"}},
      {make<FileModuleWmf>(), {"wmf"}},
      {make<FileModuleX3F>(), {"x3f"}},
      {make<FileModuleZip>(), {"zip"}},
  };
}

}  // namespace

void registerFileModules(ModuleRegistry& registry) {
  for (const ModuleEntry& entry : moduleTable()) {
    for (const std::string& name : entry.names) registry.add(name, entry.module);
  }
}

}  // namespace cbr
