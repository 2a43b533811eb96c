/*
 * Looks at each sector of a Source for partition tables, a GPT location, boot sectors, FAT starts,
 * FAT directory sectors and NTFS file records, storing every hit in the shared ScanResults keyed
 * by its sector. Construction drops all results at or after the start sector, so a scan can resume
 * over earlier results. Adjacent directory sectors and adjacent equal-sized file records are
 * gathered into runs that stay open in the scanner until a sector breaks them or finish stores
 * them. The counters shown through the interface callback follow each store. ScScannerWithCbr
 * passes every sector on to a content scanner as well, and the reader listener hands each range
 * that was read to the collector.
 */
#include "scan/ScScanner.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cbr/Scanner.h"
#include "ondisk/ntfs/NtfsAttribute.h"
#include "ondisk/ntfs/NtfsFileName.h"
#include "ondisk/ntfs/NtfsRecord.h"
#include "ondisk/ntfs/Runlist.h"
#include "storage/UnreadableFill.h"
#include "ondisk/fat/DirSector.h"
#include "ondisk/fat/FatEntry.h"

namespace {

// Removes every element keyed at or after lba.
template <typename Map>
void eraseFrom(Map& map, Lba lba) {
  // lower_bound finds the first key not below lba, so an element keyed exactly at lba goes too.
  map.erase(map.lower_bound(lba), map.end());
}

// Which system file a record is, from its names; 0 for none.
uint8_t systemRecordKind(ConstArray record, const ntfs::FileRecordHeader& header, NtfsSystemRecord& out) {
  // The index plus one is the kind returned: 1 for $MFT, 2 for $MFTMirr, 3 for $Bitmap.
  static const char16_t* const kNames[] = {u"$MFT", u"$MFTMirr", u"$Bitmap"};
  uint8_t which = 0;
  bool ok = ntfs::walkAttributes(record, header, [&](const ntfs::AttributeHeader& attribute) {
    // which == 0 makes the first matching file name decide; later name attributes are skipped.
    if (attribute.type == ntfs::kAttrFileName && attribute.resident && which == 0) {
      ntfs::ResidentValue value;
      ntfs::FileNameValue name;
      if (!ntfs::residentValue(record, attribute, value)) return true;
      ConstArray bytes = record.sub(value.offset, value.length);
      if (!ntfs::parseFileNameValue(bytes, name)) return true;
      for (uint8_t i = 0; i < 3; ++i) {
        size_t units = std::char_traits<char16_t>::length(kNames[i]);
        // Lengths are compared in UTF-16 units first: "$MFT" needs a name of exactly 4 units.
        if (name.nameLength != units) continue;
        bool same = true;
        for (size_t u = 0; u < units && same; ++u)
          same = bytes.u16(static_cast<uint32_t>(name.nameOffset + 2 * u)) == static_cast<uint16_t>(kNames[i][u]);
        if (same) which = static_cast<uint8_t>(i + 1);
      }
      return true;
    }
    // Only the unnamed data stream's first extent (start VCN 0) carries the stream size and the
    // first cluster.
    if (attribute.type == ntfs::kAttrData && !attribute.resident && attribute.nameLength == 0 &&
        attribute.startVcn == 0) {
      ntfs::NonResidentInfo info;
      if (ntfs::nonResidentInfo(record, attribute, info)) {
        out.dataSize = info.realSize;
        // The first run's cluster is decoded relative to zero; a sparse or empty first run leaves
        // firstLcn unset.
        uint64_t base = 0;
        ntfs::Run run;
        if (ntfs::decodeRun(record.sub(info.runlistOffset, info.runlistLength), base, run) && !run.sparse() &&
            run.length)
          out.firstLcn = run.firstCluster;
      }
      return false;  // the walk ends at the stream
    }
    return true;
  });
  return ok ? which : 0;
}

}  // namespace

uint32_t codePageOfCharset(const std::string& charset) {
  // "CP" in either case followed only by digits, for example "cp1252" gives 1252. "CP" alone, any
  // other character, or a value past 100000 gives 0; the bound, checked after each digit, also
  // keeps n from overflowing.
  if (charset.size() > 2 && (charset[0] == 'C' || charset[0] == 'c') && (charset[1] == 'P' || charset[1] == 'p')) {
    uint32_t n = 0;
    for (size_t i = 2; i < charset.size(); ++i) {
      if (charset[i] < '0' || charset[i] > '9') return 0;
      n = n * 10 + static_cast<uint32_t>(charset[i] - '0');
      if (n > 100000) return 0;
    }
    return n;
  }
  return 0;
}

ScScanner::ScScanner(ScanResults& results, uint32_t windowSectors, Lba startLba, uint32_t lookahead,
                     InterfaceCallback* callback)
    : SectorsCollector(windowSectors, lookahead), results_(results) {
  setInterfaceCallback(callback);
  // Old results are dropped before the records are counted, so the count covers only what remains.
  dropFrom(startLba);
  ntfsRecords_ = results_.ntfsRecordCount();
  reportCounters();
}

void ScScanner::dropFrom(Lba startLba) {
  eraseFrom(results_.partitionTables, startLba);
  eraseFrom(results_.bootSectors, startLba);
  eraseFrom(results_.fatStarts, startLba);
  eraseFrom(results_.directoryRuns, startLba);
  eraseFrom(results_.ntfsSystemRecords, startLba);
  eraseFrom(results_.ntfsRecordRuns, startLba);
  if (!results_.directoryRuns.empty()) {
    DirectoryRun& last = std::prev(results_.directoryRuns.end())->second;
    // The erase above removed any run keyed at or after startLba, so this one starts before it and
    // keeps at least one sector: a run at 100 of 10 sectors, cut at 105, keeps 5.
    if (last.startLba + last.sectors > startLba) last.sectors = static_cast<uint32_t>(startLba - last.startLba);
  }
  if (!results_.ntfsRecordRuns.empty()) {
    auto lastIt = std::prev(results_.ntfsRecordRuns.end());
    NtfsRecordRun& last = lastIt->second;
    if (last.endLba() > startLba) {
      // Only whole records stay: a run at 200 of 2-sector records, cut at 205, keeps 2 records; a
      // run left with none is removed.
      last.count = last.recordSectors ? static_cast<uint32_t>((startLba - last.startLba) / last.recordSectors) : 0;
      if (last.count == 0) results_.ntfsRecordRuns.erase(lastIt);
    }
  }
  results_.unreadable.truncateAt(startLba);
}

void ScScanner::reportCounters() {
  setValue(kValuePartitionTables, results_.partitionTables.size());
  setValue(kValueBootSectors, results_.bootSectors.size());
  setValue(kValueFats, results_.fatStarts.size());
  // The open directory run counts as one more.
  setValue(kValueDirectories, results_.directoryRuns.size() + (hasDirRun_ ? 1 : 0));
  setValue(kValueNtfsRefresh, results_.ntfsSystemRecords.size());
  setValue(kValueNtfsRecords, ntfsRecords_);
}

void ScScanner::finish() {
  try {
    // An interruption while flushing is swallowed, so what was found up to then is still stored
    // below.
    collectorFlush();
  } catch (const InterruptedException&) {
  }
  // After the flush, so sectors still buffered are classified before the open runs are stored.
  storeDirectoryRun();
  storeRecordRun();
  results_.unreadable.finishRunning();
  reportCounters();
}

void ScScanner::storeDirectoryRun() {
  if (!hasDirRun_) return;
  results_.directoryRuns.emplace(dirRun_.startLba, dirRun_);
  hasDirRun_ = false;
}

void ScScanner::storeRecordRun() {
  // An open run with no records is dropped rather than stored.
  if (hasRecordRun_ && recordRun_.count) results_.ntfsRecordRuns.emplace(recordRun_.startLba, recordRun_);
  hasRecordRun_ = false;
}

void ScScanner::processSector(const uint8_t* data, Lba lba, uint32_t remaining) {
  ConstArray sector(data, kSectorSize);

  // Checked first, since the fill pattern could otherwise be read as a structure.
  if (isUnreadableSector(data, kSectorSize)) {
    // The reader's fill for a sector it could not read: nothing else to find here.
    results_.unreadable.addRunning(lba);
    return;
  }
  if (isPartitionTable(sector)) {
    results_.partitionTables.emplace(lba, decodePartitionTable(sector, lba));
    setValue(kValuePartitionTables, results_.partitionTables.size());
  } else if (hasGpt_ && lba == gptLba_) {
    // A GPT's entries are read from the Source where it is used, so its
    // record holds no MBR slots.
    results_.partitionTables.emplace(lba, PartitionTableRecord{lba, {}});
    setValue(kValuePartitionTables, results_.partitionTables.size());
  }
  if (auto boot = decodeBoot(sector)) {
    results_.bootSectors.emplace(lba, BootSectorHit{lba, *boot});
    setValue(kValueBootSectors, results_.bootSectors.size());
  }
  if (FatType type = isFatStartSector(sector); type != FatType::None) {
    results_.fatStarts.emplace(lba, FatStartHit{lba, type});
    setValue(kValueFats, results_.fatStarts.size());
  }
  classifyDirectory(sector, lba);
  // The window runs from this sector to the end of the remaining sectors, so a record can span
  // several sectors; it is capped so its length fits ConstArray's 32-bit size.
  const uint64_t windowBytes = std::min<uint64_t>(uint64_t{remaining} * kSectorSize, kMaxSector32);
  classifyNtfsRecord(ConstArray(data, static_cast<uint32_t>(windowBytes)), lba);
}

void ScScanner::classifyDirectory(ConstArray sector, Lba lba) {
  auto info = checkDirSector(sector, 0, sourceCodePage_);
  if (!info) return;
  // A run grows only if its last sector was full, this sector is not the first of a directory and
  // it follows directly: a run at 300 with 2 sectors takes 302 and nothing else.
  if (hasDirRun_ && dirRun_.isFull && !info->isFirst && lba == dirRun_.startLba + dirRun_.sectors) {
    ++dirRun_.sectors;
    dirRun_.isFull = info->isFull;
    if (info->maxCluster > dirRun_.maxCluster) dirRun_.maxCluster = info->maxCluster;
    return;
  }
  storeDirectoryRun();
  // Anything else stores the open run and starts a new one at this sector.
  dirRun_ = DirectoryRun{lba, 1, info->isFirst, info->isFull, info->dotCluster, info->dotDotCluster, info->maxCluster};
  hasDirRun_ = true;
  // The +1 counts the run that has just opened.
  setValue(kValueDirectories, results_.directoryRuns.size() + 1);
}

void ScScanner::classifyNtfsRecord(ConstArray window, Lba lba) {
  ntfs::FileRecordHeader header;
  {
    ntfs::RecordLoggingOff quiet;  // most sectors are not records; don't log each refusal
    if (!ntfs::testFileRecord(window, header)) return;
  }
  ++ntfsRecords_;
  setValue(kValueNtfsRecords, ntfsRecords_);

  // The names sit behind the update sequence: look at a fixed-up copy, the
  // window itself stays as read for the content scanner.
  uint32_t recordBytes = header.sectors * ntfs::kRecordSectorSize;
  // The fixup rewrites sector ends, so it is applied to a copy; the window stays as read for the
  // content scanner.
  std::vector<uint8_t> copy(window.data(), window.data() + recordBytes);
  Array record(copy.data(), recordBytes);
  NtfsSystemRecord system;
  system.lba = lba;
  {
    ntfs::RecordLoggingOff quiet;
    ntfs::FileRecordHeader fixed;
    if (ntfs::applyFixup(record, true) && ntfs::parseFileRecordHeader(record, fixed)) {
      try {
        // An out_of_range thrown while the names are read is taken as no system file, not as a
        // scan failure.
        system.which = systemRecordKind(record, fixed, system);
      } catch (const std::out_of_range&) {
        system.which = 0;
      }
    }
  }
  if (system.which) {
    results_.ntfsSystemRecords.emplace(lba, system);
    setValue(kValueNtfsRefresh, results_.ntfsSystemRecords.size());
  }

  uint16_t recordSectors = static_cast<uint16_t>(header.sectors);
  // A record extends the open run only if it has the same size and starts at the run's end;
  // otherwise the run is stored and a new one starts here.
  if (hasRecordRun_ && recordRun_.recordSectors == recordSectors && lba == recordRun_.endLba()) {
    ++recordRun_.count;
    return;
  }
  storeRecordRun();
  recordRun_ = NtfsRecordRun{lba, recordSectors, 1};
  hasRecordRun_ = true;
}

ScScannerWithCbr::ScScannerWithCbr(ScanResults& results, uint32_t windowSectors, Lba startLba, uint32_t lookahead,
                                   cbr::Scanner& contentScanner, InterfaceCallback* callback)
    : ScScanner(results, windowSectors, startLba, lookahead, callback), contentScanner_(contentScanner) {}

void ScScannerWithCbr::processSector(const uint8_t* sector, Lba lba, uint32_t remaining) {
  ScScanner::processSector(sector, lba, remaining);
  // After the structures, the content scanner gets this sector's byte offset and every remaining
  // byte of the window.
  contentScanner_.scanSector(lba * kSectorSize, sector, static_cast<size_t>(remaining) * kSectorSize);
}

void ScScannerReaderListener::process(uint64_t lba, uint64_t count) {
  // The count is narrowed to 32 bits for the collector, while sectorsRead_ adds the full count.
  collector_.collectorAdd(lba, static_cast<uint32_t>(count));
  sectorsRead_ += count;
}
