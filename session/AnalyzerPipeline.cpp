// The stages from scan results to the tree of the file system the user picked.
#include <sstream>

#include "main/DebugLog.h"
#include "main/Intl.h"
#include "session/Analyzer.h"
#include "session/FileSystems.h"
#include "discovery/FsCollection.h"
#include "discovery/FsKinds.h"
#include "discovery/GptRebuild.h"
#include "discovery/GptTable.h"
#include "ondisk/mbr/PartitionTable.h"
#include "tree/BuildMap.h"

namespace {

// Answers every question with its default and shows nothing: used when the
// Analyzer runs without a front end (tests, benchmarks).
class SilentInterface : public FrTreeInterface {
 public:
  int message(bool question, const std::string&, bool defaultNo, const char*) override {
    return question && defaultNo ? kMessageNotYes : 0;
  }
  std::shared_ptr<ProgressBoxIC> createProgress(const std::string&) override {
    return std::make_shared<ProgressBoxIC>();
  }
};

}  // namespace

void Analyzer::createCollectionAndLayout(const AnalyzerLayoutOptions& options) {
  Driver& source = driver();
  SilentInterface silent;
  FrTreeInterface& ui = interface_ ? *interface_ : silent;
  {
    std::shared_ptr<ProgressBoxIC> progress = ui.createProgress(_("Please Wait"));
    progress->setText(kProgressMain, _("Analyzing Drive"));
    CreateFSCollectionParameters params(results_, source, CreateFSCollectionParameters::defaultSearchWindow(source));
    params.setInterfaceCallback(progress.get());
    try {
      createFsCollection(collection_, params);
    } catch (const InterruptedException&) {
      DebugLog() << "Analyzer(271)" << "\n";
      return;
    }
    DebugLog() << "Analyzer(261): " << "*** CreateFSCollection ***" << "\n";
    DebugLog() << "Analyzer(262)" << "\n";
    dumpCollection(DebugLog(), collection_, source);
    DebugLog() << "Analyzer(263): " << "*** End of CreateFSCollection ***" << "\n";
  }

  FsCollection chosen = collection_;
  if (options.filterInvalidFileSystems) {
    filterThinEvidence(chosen, chosen, source);
    filterKind(chosen, chosen, source);
    DebugLog() << "Analyzer(282): " << "*** CreateFSCollection after filters ***" << "\n";
    DebugLog() << "Analyzer(283)" << "\n";
    dumpCollection(DebugLog(), chosen, source);
    DebugLog() << "Analyzer(284): " << "*** End of CreateFSCollection after filters ***" << "\n";
  }
  for (FsCandidate& cand : chosen.candidates()) {
    if (fsKindFacts(systemIdToKind(candidateSystemId(cand)).first)) cand.selected = true;
  }

  bool usesTables = source.facts().usesPartitionTables;
  // A volume that starts at sector 0 leaves no room for a partition table:
  // the Source is that volume, even when its boot sectors are gone.
  for (const FsCandidate& cand : chosen.candidates())
    if (cand.selected && !cand.isTable && cand.lba == 0) usesTables = false;
  // The layout rebuilds MBR tables only: over a disk whose GUID partition
  // table is sound (in either copy) a rebuilt MBR would hide that table. The
  // GPT is repaired on its own, from its sound copy.
  const bool gpt = usesTables && readGptTable(source).found;
  if (gpt) usesTables = false;
  uint64_t sectors = source.sectorCount();
  buildLayout(layout_, chosen, sectors ? sectors - 1 : 0, usesTables);
  // The list shows what this layout rebuilds; changes of an earlier layout
  // would otherwise be taken for the current ones.
  changes_.clear();
  std::ostringstream report;
  applyLayout(layout_, source, changes_, report, usesTables);
  if (gpt) applyGpt(layout_, source, changes_, report);
  DebugLog() << "Analyzer(300): " << "*** ApplyDLayout ***" << "\n";
  DebugLog() << "Analyzer(301): " << report.str() << "\n";
  selected_.reset();
}

void Analyzer::selectFileSystem(const LayoutEntry* entry) {
  if (entry) {
    selected_ = *entry;
  } else {
    selected_.reset();
  }
}

tree::MapNames Analyzer::foundFilesNames() const {
  registerFileSystemTrees();
  return tree::mapNames(FsKind::Found);
}

tree::MapHandle Analyzer::buildTreeForSelection() {
  Driver& source = driver();
  SilentInterface silent;
  FrTreeInterface& ui = interface_ ? *interface_ : silent;
  registerFileSystemTrees();
  if (!selected_) {
    static const VolumeParams noVolume;
    tree::MapHandle built = tree::buildMap(FsKind::Found, driver_, noVolume, results_, false, ui, &foundFiles_);
    if (built) currentTree_ = built;
    return built;
  }
  const auto kind = systemIdToKind(candidateSystemId(*selected_)).first;
  if (!fsKindFacts(kind)) return tree::MapHandle();
  const VolumeParams params = makeFsParamsForCandidate(*selected_, source);
  if (!volumeParamsValid(params)) {
    DebugLog() << "Analyzer(334): " << fsKindName(kind) << " " << volumeParamsText(params) << "\n";
    return tree::MapHandle();
  }
  tree::MapHandle built = tree::buildMap(kind, driver_, params, results_, scanKind_ == ScanKind::Deep, ui);
  if (built) currentTree_ = built;
  return built;
}
