/*
 * Builds the $MFT's runlist in two ways. readMftRunlist starts from a one-record runlist at the
 * boot sector's $MFT or $MFTMirr cluster. It parses record 0's DATA runlist, then the pieces in
 * the extension records that its ATTRIBUTE_LIST names, and installs each longer finished runlist
 * in the parser's cache so the next record can be read. recreateMftRunlist keeps the longer of the
 * two results. It then appends the scanned runs of file records not yet covered, each after a
 * sparse gap that puts its first record at the record number it reveals.
 */
#include "ntfs/MftRunlist.h"

#include <algorithm>

#include "main/DebugLog.h"
#include "ntfs/NtfsEntry.h"
#include "ondisk/ntfs/AttributeList.h"
#include "ondisk/ntfs/NtfsRecord.h"

namespace ntfs {

namespace {

void logRunlist(const char* prefix, const std::vector<RunlistEntry>& entries) {
  DebugLog() << prefix;
  runlistText(DebugLog(), entries);
  DebugLog() << '\n';
}

// The single non-resident DATA attribute among the attributes from `first`
// on, continued into `runlist`.
bool continueMftRunlist(NtfsFileParser& parser, size_t first, RunlistParser& runlist, const char* countFail,
                        const char* residentFail, const char* headerFail, const char* runlistFail) {
  NtfsFileRecordsCache& cache = parser.cache();
  std::vector<LocatedAttribute> data;
  // Only attributes from index `first` on are searched, so after a load only the attributes that
  // the new record appended are looked at.
  cache.findAttributes(data, kAttrData, ConstArray(nullptr, 0), first);
  // With zero or several DATA attributes there, it is unclear which piece continues the runlist,
  // so either case fails.
  if (data.size() != 1) {
    DebugLog() << countFail << '\n';
    return false;
  }
  if (data.front().header.resident) {
    DebugLog() << residentFail << '\n';
    return false;
  }
  ConstArray record = cache.record(data.front().record);
  NonResidentInfo info;
  if (!nonResidentInfo(record, data.front().header, info)) {
    DebugLog() << headerFail << '\n';
    return false;
  }
  // A piece must start where the runlist already ends: a runlist at 120 clusters accepts only a
  // piece with startVcn 120, so pieces neither overlap nor leave holes.
  if (data.front().header.startVcn != runlist.streamClusters() ||
      !runlist.parseRunlist(record.sub(info.runlistOffset, info.runlistLength))) {
    DebugLog() << runlistFail << '\n';
    return false;
  }
  return true;
}

// Every run on the volume: a record 0 that sends the $MFT elsewhere is not the volume's.
bool insideVolume(const std::vector<RunlistEntry>& entries, uint64_t clusters) {
  for (const RunlistEntry& entry : entries)
    if (entry.diskLength > clusters || entry.lcn > clusters - entry.diskLength) return false;
  return true;
}

// A $MFT too fragmented for record 0 goes on in extension records that its
// ATTRIBUTE_LIST names; each one read makes more of the $MFT readable.
bool continueFromAttributeList(NtfsFileParser& parser, RunlistParser& runlist) {
  NtfsFileRecordsCache& cache = parser.cache();
  NTFSDrive& drive = parser.drive();
  bool deleted = false;
  std::vector<LocatedAttribute> lists;
  cache.findAttributes(lists, kAttrAttributeList, ConstArray(nullptr, 0));
  // With no ATTRIBUTE_LIST, record 0's runlist is the whole $MFT.
  if (lists.empty()) return true;
  std::vector<uint8_t> value;
  if (!parser.readAttributeValue(lists, value)) {
    DebugLog() << "NtfsFileParser(595)" << '\n';
    return false;
  }
  std::vector<AttributeListEntry> entries;
  if (!parseAttributeList(ConstArray(value.data(), static_cast<uint32_t>(value.size())), entries)) {
    DebugLog() << "NtfsFileParser(599)" << '\n';
    return false;
  }
  for (const AttributeListEntry& entry : entries) {
    // Record 0 is already parsed, and a loaded record's attributes are already consumed, so each
    // extension record contributes once.
    if (entry.type != kAttrData || entry.recordNumber == 0 || cache.isLoaded(entry.recordNumber)) continue;
    // The attribute count before the load marks where the new record's attributes begin.
    const size_t before = cache.attributes().size();
    if (!cache.load(entry.recordNumber, 0, deleted)) {
      DebugLog() << "NtfsFileParser(610)" << '\n';
      return false;
    }
    if (!continueMftRunlist(parser, before, runlist, "NtfsFileParser(615)", "NtfsFileParser(617)",
                            "NtfsFileParser(621)", "NtfsFileParser(625)"))
      return false;
    // Finishing a copy keeps `runlist` open for the next extension record's piece.
    RunlistParser grown = runlist;
    if (!grown.finish() || !insideVolume(grown.entries(), drive.clusters())) return false;
    logRunlist("NtfsFileParser(628): ", grown.entries());
    // Installing the grown runlist before the next entry lets an extension record that lies in
    // clusters only this piece mapped be loaded.
    cache.setMftRunlist(grown.entries());
  }
  return true;
}

}  // namespace

uint64_t runlistClusters(const std::vector<RunlistEntry>& entries) {
  uint64_t clusters = 0;
  for (const RunlistEntry& entry : entries)
    if (__builtin_add_overflow(clusters, entry.vcnLength, &clusters)) return ~uint64_t{0};
  return clusters;
}

bool readMftRunlist(NtfsFileParser& parser, MftLocation location) {
  NTFSDrive& drive = parser.drive();
  NtfsFileRecordsCache& cache = parser.cache();
  const NTFS_FS_PARAMS& params = drive.params();
  const uint64_t perCluster = params.sectorsPerCluster;
  // Rounds up: with 8 sectors per cluster and 2 per record, record 0 takes one cluster; with 1 per
  // cluster and 2 per record, it takes two.
  const uint64_t recordClusters = (params.sectorsPerFileRecord + perCluster - 1) / perCluster;
  const uint64_t lcn = location == MftLocation::Mft ? params.mftLcn : params.mftMirrLcn;
  std::vector<RunlistEntry> first{{lcn, recordClusters, recordClusters}};
  if (lcn >= drive.clusters() || recordClusters > drive.clusters() - lcn) {
    // A location off the volume holds no record of it, not even a first one.
    DebugLog() << "NtfsFileParser(562): " << "location " << lcn << " beyond the volume" << '\n';
    cache.setMftRunlist({});
    return false;
  }
  cache.setMftRunlist(first);
  logRunlist("NtfsFileParser(562): ", first);
  bool deleted = false;
  // Read through the one-record runlist just set, so only record 0 is reachable yet.
  if (!cache.load(0, 0, deleted)) {
    DebugLog() << "NtfsFileParser(566)" << '\n';
    return false;
  }
  RunlistParser runlist(false);
  if (!continueMftRunlist(parser, 0, runlist, "NtfsFileParser(570)", "NtfsFileParser(572)", "NtfsFileParser(578)",
                          "NtfsFileParser(582)"))
    return false;
  // Entries emitted so far; a pending last run joins when the list is finished.
  RunlistParser sofar = runlist;
  if (!sofar.finish() || !insideVolume(sofar.entries(), drive.clusters())) {
    DebugLog() << "NtfsFileParser(582)" << '\n';
    // On failure the one-record runlist is put back, as the header promises.
    cache.setMftRunlist(first);
    return false;
  }
  logRunlist("NtfsFileParser(584): ", sofar.entries());
  cache.setMftRunlist(sofar.entries());
  // Record 0 is reloaded under the runlist its own DATA attribute gave before its ATTRIBUTE_LIST
  // is searched.
  if (!cache.load(0, 0, deleted)) {
    DebugLog() << "NtfsFileParser(566)" << '\n';
    return false;
  }

  // The unfinished `runlist` is handed on so the extension records' pieces extend it.
  if (!continueFromAttributeList(parser, runlist)) return false;
  if (!runlist.finish() || !insideVolume(runlist.entries(), drive.clusters())) {
    DebugLog() << "NtfsFileParser(634)" << '\n';
    return false;
  }
  logRunlist("NtfsFileParser(635): ", runlist.entries());
  cache.setMftRunlist(runlist.entries());
  return true;
}

namespace {

struct ClusterRange {
  uint64_t first;
  uint64_t count;
};

// The parts of `range` no normal entry of `taken` covers. Sparse entries
// (gaps) hold no clusters of the volume, so they take nothing away.
std::vector<ClusterRange> uncovered(ClusterRange range, const std::vector<RunlistEntry>& taken) {
  // Each normal run cuts every remaining piece: range {10, 20} (clusters 10 to 29) minus a run at
  // 15 of length 5 leaves {10, 5} and {20, 10}.
  std::vector<ClusterRange> pieces{range};
  for (const RunlistEntry& entry : taken) {
    if (entryKind(entry) != RunKind::Normal) continue;
    const uint64_t a = entry.lcn, b = entry.lcn + entry.vcnLength;
    std::vector<ClusterRange> next;
    for (const ClusterRange& piece : pieces) {
      const uint64_t p = piece.first, q = piece.first + piece.count;
      if (q <= a || p >= b) {
        next.push_back(piece);
        continue;
      }
      if (p < a) next.push_back({p, a - p});
      if (q > b) next.push_back({b, q - b});
    }
    pieces.swap(next);
  }
  return pieces;
}

// The scanned runs of file records inside the volume, on record boundaries,
// less what `result` already holds.
std::vector<RunlistEntry> foundRuns(NTFSDrive& drive, const std::vector<NtfsRecordRun>& scanned,
                                    const std::vector<RunlistEntry>& result) {
  const uint64_t s = drive.recordSectors();
  const uint64_t c = drive.sectorsPerCluster();
  const uint64_t volumeStart = drive.params().startingLba;
  const uint64_t volumeEnd = volumeStart + drive.clusters() * c;
  std::vector<RunlistEntry> found;
  for (const NtfsRecordRun& run : scanned) {
    // `scanned` is ascending, so the first run past the volume's end ends the loop.
    if (run.startLba >= volumeEnd) break;
    // Lets a Cancel stop the work between runs.
    drive.check();
    // Runs with another record size are not records of this volume's MFT.
    if (run.recordSectors != s || run.count == 0) continue;
    uint64_t first = run.startLba;
    uint64_t count = run.count;
    if (first < volumeStart) {
      // Drops whole leading records: a run starting 3 sectors before the volume, with 2-sector
      // records, loses k = 2 records (4 sectors).
      const uint64_t k = (volumeStart - first + s - 1) / s;
      if (count <= k) continue;
      first += k * s;
      count -= k;
    }
    if (first + s * count > volumeEnd) {
      // Drops whole trailing records that reach past the volume's end, in the same way.
      const uint64_t k = (first + s * count - volumeEnd + s - 1) / s;
      if (count <= k) continue;
      count -= k;
    }
    const uint64_t o = first - volumeStart;
    const uint64_t r = o % c;
    // The run must start on a record boundary within its cluster.
    if (r % s != 0) continue;
    // With s = 2 and c = 8, offset 20 and 10 records give r = 4 and the range {2, (20 + 4 + 7) / 8
    // = 3}.
    const ClusterRange range{o / c, (s * count + r + c - 1) / c};
    for (const ClusterRange& piece : uncovered(range, result)) found.push_back({piece.first, piece.count, piece.count});
  }
  return found;
}

// The MFT record number of the first record in F's first cluster, or all ones.
uint64_t firstRecordNumber(NtfsFileParser& parser, const RunlistEntry& run, std::vector<tree::Elem>& lastListing) {
  NTFSDrive& drive = parser.drive();
  // The run is installed as the whole $MFT, so record i is the i-th record of the run.
  const uint64_t records = run.vcnLength * drive.sectorsPerCluster() / drive.recordSectors();
  parser.cache().setMftRunlist({run});
  for (uint64_t i = 0; i < records; ++i) {
    if (!parser.loadFile(i)) continue;
    const uint64_t stored = recordNumberInRecord(parser.cache().record(i));
    // A record that stores number n at position i means the run begins with record n - i. A number
    // below i cannot fit this run.
    if (stored != kNoRecordNumber && stored >= i) return stored - i;
    tree::Elem own;
    if (!describeCurrentFile(parser, own)) continue;
    // Otherwise the file is matched by name and kind in the listing of the last directory seen,
    // whose entries carry record numbers.
    for (const tree::Elem& listed : lastListing) {
      if (listed.isDirectory() == own.isDirectory() && listed.Name == own.Name && listed.Address >= i)
        return listed.Address - i;
    }
    // A directory's listing serves the records after it, and across runs too, since the caller
    // passes the same `lastListing` for every run.
    if (own.isDirectory()) {
      tree::Node node(tree::Node::ATTACHED, tree::KEY_NONE);
      if (parser.readDirectory(node)) lastListing = node.Elems;
    }
  }
  return kNoRecordNumber;
}

}  // namespace

std::vector<RunlistEntry> recreateMftRunlist(NTFSDrive& drive, const std::vector<NtfsRecordRun>& scanned,
                                             std::vector<RunlistEntry>* partial) {
  NtfsFileParser parser(drive);
  std::vector<RunlistEntry> scratch;
  // Writing into `partial` as it goes lets the caller keep what was placed before a Cancel.
  std::vector<RunlistEntry>& result = partial ? *partial : scratch;
  result.clear();
  uint64_t m = 0;
  const NTFS_FS_PARAMS& params = drive.params();
  // A zero location is treated as absent.
  if (params.mftLcn != 0) {
    readMftRunlist(parser, MftLocation::Mft);
    result = parser.cache().mftRunlist();
    logRunlist("MftRunlist(142): ", result);
    m = runlistClusters(result);
  }
  if (params.mftMirrLcn != 0) {
    readMftRunlist(parser, MftLocation::MftMirr);
    const std::vector<RunlistEntry>& mirror = parser.cache().mftRunlist();
    logRunlist("MftRunlist(148): ", mirror);
    // The longer runlist wins. Its cluster count m is where the found runs start to be appended in
    // the stream.
    if (runlistClusters(mirror) > m) {
      result = mirror;
      m = runlistClusters(result);
    }
  }

  // Only clusters that neither $MFT runlist covers are scanned for placement.
  const std::vector<RunlistEntry> found = foundRuns(drive, scanned, result);
  logRunlist("MftRunlist(218): FoundRl: ", found);

  const uint64_t s = drive.recordSectors();
  const uint64_t c = drive.sectorsPerCluster();
  // Placed records beyond what the volume can hold are damage, not an MFT.
  const uint64_t maxClusters = drive.clusters();
  std::vector<tree::Elem> lastListing;
  for (const RunlistEntry& run : found) {
    drive.check();
    const uint64_t n = firstRecordNumber(parser, run, lastListing);
    // t and p are in sectors: t is where the placed runlist ends in the stream, and p is where
    // record n belongs.
    const uint64_t t = c * m;
    uint64_t gap = 0;
    uint64_t p = 0;
    const bool known = n != kNoRecordNumber && !__builtin_mul_overflow(s, n, &p);
    if (known && p < t) {
      // Its records belong to MFT positions already placed: a copy such as
      // the $MFTMirr, whose records would otherwise show up twice.
      continue;
    }
    // With s = 2 and c = 8, m = 10 gives t = 80. Then n = 60 gives p = 120, and a 40-sector gap (a
    // 5-cluster sparse run) puts the run's first record at record 60.
    if (known && (p - t) % c == 0) {
      gap = p - t;
    } else if (t % s != 0) {
      gap = s - t % s;
      if (gap % c != 0) continue;
    }
    if (gap / c > maxClusters) continue;
    // The sparse entry has lcn 0 and disk length 0, so it covers stream clusters only.
    if (gap != 0) result.push_back({0, gap / c, 0});
    result.push_back(run);
    m += gap / c + run.vcnLength;
  }
  logRunlist("MftRunlist(259): ", result);
  return result;
}

}  // namespace ntfs
