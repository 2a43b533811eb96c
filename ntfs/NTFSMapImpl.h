#pragma once
// The file tree of an NTFS volume. Directory indexes list children (TO) and
// every MFT record names its parent (FROM); both are read once per record.
// Named DATA streams appear beside their file as "name:stream" entries.
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ntfs/DataReader.h"
#include "ntfs/NTFSDrive.h"
#include "ntfs/NtfsFileParser.h"
#include "tree/MapImpl.h"
#include "tree/Recoverer.h"

namespace tree {

class NTFSMapImpl : public MapImpl {
 public:
  static constexpr uint64_t kRootRecord = 5;
  static constexpr uint64_t kBadClusterRecord = 8;
  // A stream entry's Address: the record number in the low 48 bits, the
  // stream's place among the file's named streams (from 1) above them.
  static constexpr unsigned kStreamShift = 48;
  static constexpr uint64_t kMaxStreams = 0xFFF;
  static uint64_t recordOf(uint64_t address) { return address & ((uint64_t{1} << kStreamShift) - 1); }
  static uint64_t streamOf(uint64_t address) { return address >> kStreamShift; }

  // Reads the root directory; attach the progress callback afterwards.
  NTFSMapImpl(DriverPtr source, const NTFS_FS_PARAMS& params, std::vector<ntfs::RunlistEntry> mftRunlist,
              std::vector<UnreadableRange> unreadable = {});

  void addUnlinkedEntries() override;
  RecoveryResult recoverElem(Recoverer& recoverer, const std::vector<std::string>& path, const Elem& elem) override;
  int readElemData(const Elem& elem, void* buffer, uint32_t length, uint64_t offset) override;
  uint64_t elemLba(uint64_t address) override;
  EntryProblem entryProblem(const Elem& elem) override;
  FsKind fsKind() const override { return FsKind::NTFS; }
  // Statuses, filter rows and grades are the linked tree's (Map's defaults).
  void fsInformation(std::ostream& stream) override;

  Drive& drive() override { return drive_; }
  const Driver* sourceDriver() const override { return drive_.driver().get(); }
  Node* createNode(uint64_t key, Elem& out) override;
  bool readEntry(uint64_t address, Elem& out) override;
  void checkStatuses(Node& node) override;
  bool sameEntry(const Elem& listed, const Elem& claimed) override;
  void entryInformation(std::ostream& stream, ElemRef ref, Node& node, Elem& elem) override;

  uint64_t recordCount() const { return records_; }
  NTFSDrive& ntfsDrive() { return drive_; }

 private:
  struct StreamInfo {
    std::string name;
    uint64_t size = 0;
    bool unreadable = false;
  };

  bool isProcessed(uint64_t record) const { return (processed_[record / 64] >> (record % 64)) & 1; }
  void markProcessed(uint64_t record);
  void rememberStreams(uint64_t record);
  // A record named as a parent that is not a directory's (a file's): no
  // parent at all, so that what names it is found as an orphan instead of
  // inside a file, where no walk goes. Loads that record: the caller's own
  // record stays loaded.
  bool namesNoDirectory(uint64_t parent);
  // The stream behind an entry (the unnamed DATA stream or a named one).
  bool streamOfElem(const Elem& elem, ntfs::StreamDescriptor& stream);
  RecoveryItem itemOf(const Elem& elem, uint64_t size) const;
  // True when every sector was read.
  bool streamTo(Recoverer& recoverer, const ntfs::StreamDescriptor& stream);
  // A file whose data cannot be found whole: what of it can be read goes to
  // the sink, which is left open for the caller to abandon.
  RecoveryResult salvage(Recoverer& recoverer, const std::vector<std::string>& path, const Elem& elem);
  // A named DATA stream of the current file.
  bool readNamedStream(const ntfs::NamedStream& named, ntfs::StreamDescriptor& stream);
  // A listing entry of a file whose record has been freed and taken over
  // since: the record's sequence number is no longer the one the entry keeps.
  bool isStale(const Elem& elem);

  NTFSDrive drive_;
  ntfs::NtfsFileParser parser_;
  ntfs::RecovererDataReader dataReader_;
  uint64_t records_;
  std::vector<uint64_t> processed_;
  uint64_t processedCount_ = 0;
  bool rootListingLost_ = false;
  // Files (base record numbers) with a torn record.
  std::set<uint64_t> tornRecords_;
  // Named streams of the records described so far.
  std::map<uint64_t, std::vector<StreamInfo>> streams_;
};

}  // namespace tree
