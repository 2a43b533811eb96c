/*
 * Builds the registry of file-type modules from one table: each module class gets one shared
 * instance, registered under each of its names. The nesting and unclaimed-only flags are recorded
 * per instance pointer, not per name. find resolves a name through the map, and modules()
 * collapses the many names back to each instance once. The pattern loader resolves names with
 * find, and the scanner asks nests and unclaimedOnly with the module pointer it holds.
 */
#include "cbr/ModuleRegistry.h"

#include <vector>

#include "cbr/FileModuleArj.h"
#include "cbr/FileModuleAsf.h"
#include "cbr/FileModuleBmp.h"
#include "cbr/FileModuleBzip2.h"
#include "cbr/FileModuleCrw.h"
#include "cbr/FileModuleDbx.h"
#include "cbr/FileModuleElf.h"
#include "cbr/FileModuleFlac.h"
#include "cbr/FileModuleGif.h"
#include "cbr/FileModuleGzip.h"
#include "cbr/FileModuleJpeg.h"
#include "cbr/FileModuleLzh.h"
#include "cbr/FileModuleMkv.h"
#include "cbr/FileModuleMov.h"
#include "cbr/FileModuleMp3.h"
#include "cbr/FileModuleMpeg.h"
#include "cbr/FileModuleMts.h"
#include "cbr/FileModuleMxf.h"
#include "cbr/FileModuleOgg.h"
#include "cbr/FileModuleOle.h"
#include "cbr/FileModulePdf.h"
#include "cbr/FileModulePe.h"
#include "cbr/FileModulePlainText.h"
#include "cbr/FileModulePng.h"
#include "cbr/FileModulePsd.h"
#include "cbr/FileModuleRaf.h"
#include "cbr/FileModuleRar.h"
#include "cbr/FileModuleRiff.h"
#include "cbr/FileModuleSevenZip.h"
#include "cbr/FileModuleSqlite.h"
#include "cbr/FileModuleTar.h"
#include "cbr/FileModuleText.h"
#include "cbr/FileModuleTiff.h"
#include "cbr/FileModuleWmf.h"
#include "cbr/FileModuleX3F.h"
#include "cbr/FileModuleXz.h"
#include "cbr/FileModuleZip.h"
#include "cbr/FileModuleZstd.h"

namespace cbr {

void ModuleRegistry::add(const std::string& name, FileModulePtr module, bool nests, bool unclaimedOnly) {
  // Because the flags are keyed by instance, registering a module with a flag under one name marks
  // it for all its names, and a later call without the flag does not clear it.
  if (nests) nesting_.insert(module.get());
  if (unclaimedOnly) unclaimed_.insert(module.get());
  // A module that loses its name this way keeps its pointer in the flag sets.
  modules_[name] = std::move(module);
}

FileModulePtr ModuleRegistry::find(const std::string& name) const {
  auto it = modules_.find(name);
  return it == modules_.end() ? nullptr : it->second;
}

std::set<FileModulePtr> ModuleRegistry::modules() const {
  std::set<FileModulePtr> all;
  // The set orders by pointer, so the Asf module, held under three names, appears only once.
  for (const auto& [name, module] : modules_) all.insert(module);
  return all;
}

namespace {

enum class Nesting { No, Yes };
enum class Claims { Any, Unclaimed };

// One table row; nesting and claims default to the common case, so most rows give just the module
// and its names.
struct ModuleEntry {
  FileModulePtr module;
  std::vector<std::string> names;
  Nesting nesting = Nesting::No;
  Claims claims = Claims::Any;
};

// Each row builds one shared object, so every name in that row resolves to the same instance.
template <class Module>
FileModulePtr make() {
  return std::make_shared<Module>();
}

// One line per module class: the instance, every name the pattern file may use
// for it, and whether its files hold whole files of their own kind on their
// sector boundaries. A compound document keeps the documents attached to it
// (a mail's attachments, say) as streams of its own 512-byte sectors.
std::vector<ModuleEntry> moduleTable() {
  // No name appears twice here, so the order of rows does not affect lookup; a repeated name would
  // keep the row listed last.
  return {
      {make<FileModuleArj>(), {"arj"}},
      {make<FileModuleAsf>(), {"asf", "wma", "wmv"}},
      {make<FileModuleBmp>(), {"bmp"}},
      {make<FileModuleBzip2>(), {"bz2"}},
      {make<FileModuleCrw>(), {"crw"}},
      {make<FileModuleDbx>(), {"dbx"}},
      {make<FileModuleElf>(), {"elf", "so", "o"}},
      {make<FileModuleFlac>(), {"flac"}},
      {make<FileModuleGif>(), {"gif"}},
      {make<FileModuleGzip>(), {"gz"}},
      {make<FileModuleJpeg>(), {"jpeg", "mpo"}},
      {make<FileModuleLzh>(), {"lzh"}},
      {make<FileModuleMkv>(), {"mkv", "webm"}},
      {make<FileModuleMov>(), {"mov", "mp4", "heic", "avif", "m4a", "3gp"}},
      {make<FileModuleMp3>(), {"mp3"}},
      {make<FileModuleMpeg>(), {"mpeg", "mpg", "m1v", "m2v"}},
      {make<FileModuleMts>(), {"mts"}},
      {make<FileModuleMxf>(), {"mxf"}},
      {make<FileModuleOgg>(), {"ogg", "opus", "ogv", "oga"}},
      {make<FileModuleOle>(), {"ole", "doc", "xls", "ppt", "fla", "pub", "vsd", "mpp", "vsmacros", "rpt", "suo"},
       Nesting::Yes},
      {make<FileModulePdf>(), {"pdf"}},
      {make<FileModulePe>(), {"exe", "dll", "sys"}},
      // Any file may hold text; only text that no measured file covers stands alone.
      {make<FileModulePlainText>(), {"plaintext"}, Nesting::No, Claims::Unclaimed},
      {make<FileModulePng>(), {"png"}},
      {make<FileModulePsd>(), {"psd"}},
      {make<FileModuleRar>(), {"rar"}},
      {make<FileModuleRaf>(), {"raf"}},
      {make<FileModuleRiff>(), {"riff", "avi", "wav", "rmi", "ani", "webp"}},
      {make<FileModuleSevenZip>(), {"7z"}},
      {make<FileModuleSqlite>(), {"sqlite"}},
      {make<FileModuleTar>(), {"tar"}},
      {make<FileModuleText>(), {"text", "html", "xml"}},
      {make<FileModuleTiff>(),
       {"tiff", "tif", "nef", "mrw", "mos", "orf", "cr2", "dcr", "dng", "kdc", "k25", "pef", "arw", "sr2", "srf"}},
      {make<FileModuleWmf>(), {"wmf"}},
      {make<FileModuleX3F>(), {"x3f"}},
      {make<FileModuleXz>(), {"xz"}},
      {make<FileModuleZip>(), {"zip"}},
      {make<FileModuleZstd>(), {"zst"}},
  };
}

}  // namespace

void registerFileModules(ModuleRegistry& registry) {
  for (const ModuleEntry& entry : moduleTable()) {
    // For the Ole row, each of its eleven names maps to the one instance, and that instance enters
    // the nesting set eleven times without being duplicated.
    for (const std::string& name : entry.names) registry.add(name, entry.module, entry.nesting == Nesting::Yes,
                                                           entry.claims == Claims::Unclaimed);
  }
}

}  // namespace cbr
