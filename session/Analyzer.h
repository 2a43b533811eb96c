#pragma once
// The state of one Source's analysis: the driver, what the scans found, the
// files found by content, and the scans themselves.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cbr/FoundFile.h"
#include "main/InterfaceCallback.h"
#include "discovery/DiskLayout.h"
#include "ondisk/fat/FatBoot.h"
#include "discovery/FsCollection.h"
#include "ondisk/VolumeParams.h"
#include "scan/ScanExtent.h"
#include "scan/ScanResults.h"
#include "session/ScanKind.h"
#include "storage/Driver.h"
#include "storage/PromptingReader.h"
#include "tree/BuildMap.h"
#include "tree/Map.h"

// The user's choices a scan follows; the front ends fill them from their
// preferences. The defaults are the program's own.
struct AnalyzerScanOptions {
  ReadErrorMode readErrorMode = kReadErrorSector;
  // The OEM character set ("CPnnn") whose code page short names in directory
  // sectors are checked against.
  std::string oemCharset = "CP437";
};

// The user's choices the stage from scan results to layout follows.
struct AnalyzerLayoutOptions {
  // Drop candidates with too little evidence or of a kind no tree is built for.
  bool filterInvalidFileSystems = true;
};

class Analyzer {
 public:
  static constexpr const char* kDeepScanWarning =
      "We recommend that you clone this drive to another drive before attempting recovery of your files.";

  explicit Analyzer(FrTreeInterface* userInterface = nullptr) : interface_(userInterface) {}

  // A new Source: everything about the previous one is forgotten.
  void reset(DriverPtr driver);
  void clearScanResults();

  // Throws InternalError "DriveDescr(17)" when no Source is set.
  Driver& driver() const;
  bool hasDriver() const { return driver_ != nullptr; }
  // The Source shared, for work that wraps it (the clone's test seams).
  const DriverPtr& sharedDriver() const { return driver_; }
  FrTreeInterface* userInterface() const { return interface_; }
  void setUserInterface(FrTreeInterface* userInterface) { interface_ = userInterface; }

  // What a quick look at the start sector tells: the volume that starts there
  // intact, or no volume.
  VolumeParams probeStartSector(Lba startLba);
  // Reads only the sectors the intact volume `params` needs.
  void quickScan(Lba startLba, const VolumeParams& params, InterfaceCallback* callback,
                 const AnalyzerScanOptions& options = {});
  // Reads every sector of the range; returns the number of sectors delivered.
  uint64_t scan(Lba startLba, uint64_t count, InterfaceCallback* callback, const AnalyzerScanOptions& options = {});

  // Stages after a scan or a load: candidates, filters, selection, layout and
  // the in-memory reconstruction. A Cancel while the candidates are collected
  // keeps what was collected and leaves the layout as it was.
  void createCollectionAndLayout(const AnalyzerLayoutOptions& options = {});
  // The Select Partition list: the selected file systems of the layout in LBA order.
  std::vector<const LayoutEntry*> selectPartitionList() const { return layout_.fileSystems(); }
  // The entry whose tree is built next; null picks "Found Files".
  void selectFileSystem(const LayoutEntry* entry);
  const LayoutEntry* selectedFileSystem() const { return selected_ ? &*selected_ : nullptr; }
  // Builds the tree of the selection and makes it the current tree (empty
  // when none can be built; the reason is in the debug log or was shown).
  tree::MapHandle buildTreeForSelection();
  const tree::MapHandle& currentTree() const { return currentTree_; }

  ScanResults& results() { return results_; }
  const ScanResults& results() const { return results_; }
  std::vector<FoundFile>& foundFiles() { return foundFiles_; }
  const std::vector<FoundFile>& foundFiles() const { return foundFiles_; }
  // Why the last Deep Scan's found files were cut short; "" when they were not.
  const std::string& foundFilesNote() const { return foundFilesNote_; }
  // How the list of file systems names the tree of the found files (untranslated).
  tree::MapNames foundFilesNames() const;
  // The candidates of the last collection run.
  FsCollection& collection() { return collection_; }
  const FsCollection& collection() const { return collection_; }
  // The layout of the last collection and the sectors its reconstruction would change.
  DiskLayout& layout() { return layout_; }
  const DiskLayout& layout() const { return layout_; }
  std::vector<LayoutChange>& changes() { return changes_; }
  const std::vector<LayoutChange>& changes() const { return changes_; }
  ScanExtent& extent() { return extent_; }
  const ScanExtent& extent() const { return extent_; }
  ScanKind scanKind() const { return scanKind_; }
  bool saved() const { return saved_; }
  void setSaved(bool saved) { saved_ = saved; }
  // Where the content patterns come from (the data directory's "cbr.files" unless set).
  void setPatternsFile(const std::string& path) { patternsFile_ = path; }
  std::string patternsFile() const;
  // 0 when a Deep Scan can read its content patterns, else what the system
  // said (errno): front ends name a broken installation before the scan
  // starts instead of failing in its middle.
  int patternsProblem() const;

 private:
  void dropFoundFilesFrom(uint64_t startLba);

  FrTreeInterface* interface_;
  DriverPtr driver_;
  ScanResults results_;
  FsCollection collection_;
  DiskLayout layout_;
  std::vector<LayoutChange> changes_;
  std::vector<FoundFile> foundFiles_;
  std::string foundFilesNote_;
  std::optional<LayoutEntry> selected_;
  tree::MapHandle currentTree_;
  ScanExtent extent_;
  ScanKind scanKind_ = ScanKind::Deep;
  bool saved_ = true;
  std::string patternsFile_;
};
