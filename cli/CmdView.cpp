// tvx view SOURCE [SCAN] --fs N --component C: the structure view of one component.
#include <cstdio>
#include <sstream>

#include "cli/Commands.h"
#include "cli/FsStep.h"
#include "main/Intl.h"
#include "discovery/FileSystemInfo.h"

namespace cli {

namespace {
// Pairs a --component word with the component it selects.
struct ComponentWord {
  const char* word;
  FsComponent component;
};
// Searched by exact word match, so any other spelling is refused.
const ComponentWord kComponents[] = {
    {"partition-table", FsComponent::PartitionTable}, {"boot", FsComponent::BootSector},
    {"boot-backup", FsComponent::BootSectorBackup},   {"fat", FsComponent::Fats},
    {"fat-mirror", FsComponent::FatMirror},           {"root", FsComponent::RootDirectory},
    {"ntfs", FsComponent::NtfsVolume},
};
}  // namespace

int runView(Context& context) {
  std::string word = context.line.value("--component");
  const ComponentWord* chosen = nullptr;
  for (const auto& c : kComponents)
    if (word == c.word) chosen = &c;
  // The word is checked before any scan, so a mistyped --component costs no scanning time.
  if (!chosen) {
    std::fprintf(stderr, "tvx: %s\n",
                 _("--component takes partition-table, boot, boot-backup, fat, fat-mirror, root or ntfs."));
    return kExitUsage;
  }
  Analyzer analyzer;
  const LayoutEntry* entry = nullptr;
  // On success scanAndChoose has set entry; the message passed in covers a choice of Found Files,
  // which have no structures.
  int status = scanAndChoose(context, analyzer, N_("Found Files have no structures to view."), entry);
  if (status != kExitOk) return status;
  std::ostringstream text;
  // viewComponent returning false means the chosen component is not there, which is reported as
  // "Not Found".
  if (!viewComponent(text, *entry, chosen->component, analyzer.changes(), analyzer.driver())) {
    std::fprintf(stderr, "tvx: %s - %s\n", word.c_str(), _("Not Found"));
    return kExitFailure;
  }
  std::fputs(text.str().c_str(), stdout);
  return kExitOk;
}

}  // namespace cli
