#pragma once
// The tree of the files found by their content. They have no directories and
// often no names: each goes into a folder by its type and a sub-folder by its
// kind (as "cbr.directories" lays them out), or into "Other", named from its
// metadata or its position. Its data is the run of sectors where it was found.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cbr/FoundFile.h"
#include "found/FoundFolders.h"
#include "scan/ScanResults.h"
#include "storage/Driver.h"
#include "tree/MapImpl.h"

namespace tree::cbr {

class MapImpl : public tree::MapImpl {
 public:
  // The folders from the data file at directoriesPath (throws as loadFolderRecords).
  MapImpl(DriverPtr source, std::vector<UnreadableRange> unreadable, const std::vector<FoundFile>& foundFiles,
          const std::string& directoriesPath);
  MapImpl(DriverPtr source, std::vector<UnreadableRange> unreadable, const std::vector<FoundFile>& foundFiles,
          const std::vector<FolderRecord>& folders);

  void addUnlinkedEntries() override {}
  RecoveryResult recoverElem(Recoverer& recoverer, const std::vector<std::string>& path, const Elem& elem) override;
  int readElemData(const Elem& elem, void* buffer, uint32_t length, uint64_t offset) override;
  uint64_t elemLba(uint64_t) override { return 0; }
  FsKind fsKind() const override { return FsKind::Found; }
  std::vector<StatusFilter> statusFilters() const override;
  std::vector<FilterRow> filterRows() const override;
  StatusGrade statusGrade(int code, bool deleted) const override;
  void fsInformation(std::ostream& stream) override;

  Drive& drive() override { return drive_; }
  const Driver* sourceDriver() const override { return source_.get(); }
  Node* createNode(uint64_t key, Elem& out) override;
  bool readEntry(uint64_t, Elem&) override { return false; }
  void checkStatuses(Node&) override {}
  bool sameEntry(const Elem&, const Elem&) override { return true; }
  void entryInformation(std::ostream& stream, ElemRef ref, Node& node, Elem& elem) override;

  // Key of the "Other" folder (the number of folder records).
  uint64_t otherKey() const { return otherKey_; }

 private:
  // The type folders, their sub-folders and "Other" below `root`; the
  // sub-folder of each listed type name goes into folderOfType.
  void buildFolders(const std::vector<FolderRecord>& folders, Node& root, std::map<std::string, uint64_t>& folderOfType);
  void addFoundFiles(const std::vector<FoundFile>& foundFiles, const std::map<std::string, uint64_t>& folderOfType);
  // Whether some of the entry's sectors are unreadable or lie past the end of the Source.
  bool touchesUnreadable(const Elem& entry) const;
  // Bytes of the file at `lba` that lie on the Source, at most `size`.
  uint64_t bytesOnSource(uint64_t lba, uint64_t size) const;
  // Reads `length` bytes from sector lba on; the last sector may be cut by
  // the end of the Source. Lets the user cancel first.
  bool readFromSource(uint64_t lba, uint64_t length, uint8_t* buffer);

  DriverPtr source_;
  Drive drive_;
  uint64_t otherKey_ = 0;
};

}  // namespace tree::cbr
