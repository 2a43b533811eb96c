// The candidate collection of the partitioned fixture disk, intact and with
// its anchors destroyed: every volume is still found, with the parameters its
// real boot sector gives.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "support/ScanDisk.h"
#include "session/Analyzer.h"
#include "discovery/FsCollection.h"
#include "storage/ReaderFile.h"
#include "support/TestUtil.h"

using scantest::ScanDisk;
using scantest::zeroSectors;

namespace {

// The FAT32 checks expect the backup boot sector this many sectors past the volume's first sector,
// and they also expect a second candidate of its own at that address.
constexpr uint32_t kFat32Backup = 6;

// A deep scan of an image and the collection built from it.
struct Collected {
  // The analyzer is kept beside the collections because later checks read its driver() to rebuild
  // volume parameters and to dump candidates.
  std::unique_ptr<Analyzer> analyzer = std::make_unique<Analyzer>();
  // Every candidate that createFsCollection produced, before either filter ran.
  FsCollection all;
  // The candidates left after filterThinEvidence and then filterKind ran, in that order.
  FsCollection filtered;
};

// Runs the whole pipeline on one image: a deep scan of all disk_sectors with 512-byte sectors and
// the pattern file, then collection with the default search window, then the two filters chained.
// Damaged copies are scanned with the intact fixture's sector count.
std::unique_ptr<Collected> collect(const std::string& imagePath) {
  auto c = std::make_unique<Collected>();
  auto file = std::make_shared<dt::ReaderFile>();
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void. A failed open is recorded and the scan still runs.
  EXPECT_TRUE(file->open(imagePath));
  c->analyzer->reset(std::make_shared<Driver>(file, 512));
  c->analyzer->setPatternsFile(std::string(TOLVEX_SOURCE_DIR) + "/data/cbr.files");
  uint64_t total = ScanDisk::get().number("disk_sectors");
  // scan returns how many sectors it covered, so equality means the scan ran to the end of the
  // disk.
  EXPECT_EQ(c->analyzer->scan(0, total, nullptr), total);
  const Driver& driver = c->analyzer->driver();
  CreateFSCollectionParameters params(c->analyzer->results(), driver, CreateFSCollectionParameters::defaultSearchWindow(driver));
  createFsCollection(c->all, params);
  FsCollection thin;
  // The kind filter only sees what passed the thin-evidence filter, so a candidate must pass both
  // to reach filtered.
  filterThinEvidence(thin, c->all, driver);
  filterKind(c->filtered, thin, driver);
  return c;
}

const Collected& intact() {
  // A function-local static, so the intact disk is scanned once and every test in this binary
  // shares the result read-only.
  static std::unique_ptr<Collected> c = collect(ScanDisk::get().imagePath());
  return *c;
}

// The volume's real boot sector read from the intact fixture.
BootParams realBoot(int part) {
  // The sector is always read from the intact fixture, never from a damaged copy, so a damage case
  // still compares against what the zeroed sector held.
  std::optional<BootParams> boot = decodeBoot(scantest::view(ScanDisk::get().sector(ScanDisk::get().partStart(part))));
  EXPECT_TRUE(boot.has_value());
  // On a decode failure the failure is recorded and a default BootParams comes back, so callers
  // keep running.
  return boot.value_or(BootParams{});
}

// The size the volume's boot sector states, which wins when the evidence allows it.
uint32_t statedSize(int part) {
  BootParams boot = realBoot(part);
  // For NTFS the stated count plus one is used, which makes the size reach the last sector of the
  // partition, where the backup boot sector is expected. FAT uses its total as stated.
  return boot.kind == FsKind::NTFS ? static_cast<uint32_t>(boot.ntfs.totalSectors + 1) : boot.fat.totalSectors;
}

// Only start LBAs are compared, so candidates sharing a start collapse into one entry of the set.
std::set<uint32_t> startsOf(const FsCollection& collection) {
  std::set<uint32_t> starts;
  for (const FsCandidate& cand : collection.candidates()) starts.insert(cand.lba);
  return starts;
}

// The FAT group agrees with the boot sector, both copies having been seen.
void expectFatsOf(const FsCandidate& cand, const FatBootParams& boot) {
  EXPECT_TRUE(cand.hasFats);
  // The first FAT sits right after the reserved sectors. For example, with 32 reserved sectors a
  // volume at 63 has its FAT at 95.
  EXPECT_EQ(cand.fatLba, cand.lba + boot.reservedSectors);
  EXPECT_EQ(cand.fatSects, boot.sectorsPerFAT);
  // Both hits must be present, meaning the FAT and its mirror copy were each found by the scan.
  EXPECT_TRUE(cand.fatHit && cand.mirrorHit);
  EXPECT_TRUE(cand.hasRootDir);
  EXPECT_EQ(cand.rootLba, cand.lba + boot.rootDirectoryLbaOffset);
}

void expectParamsOfRealBoot(const FsCandidate& cand, const Driver& driver, int part) {
  const ScanDisk& disk = ScanDisk::get();
  scantest::Sector sector = disk.sector(disk.partStart(part));
  // These parameters come only from the candidate's collected evidence. The wanted ones are
  // decoded straight from the real boot sector at the same start, so equality means the evidence
  // rebuilds the volume exactly.
  const VolumeParams got = makeFsParamsForCandidate(cand, driver);
  // ASSERT inside a void helper returns from the helper only. The calling loop goes on to the next
  // partition.
  ASSERT_TRUE(volumeParamsValid(got)) << "partition " << part;
  if (volumeKind(got) == FsKind::FAT) {
    FAT_FS_PARAMS want;
    ASSERT_TRUE(makeFatFsParams(disk.partStart(part), scantest::view(sector), want));
    // The kind was checked first, so std::get on the variant picks the alternative that is held.
    EXPECT_EQ(std::get<FAT_FS_PARAMS>(got), want)
        << "partition " << part << "\n" << volumeParamsText(got) << "\n--\n" << want.text();
  } else {
    ASSERT_EQ(volumeKind(got), FsKind::NTFS);
    NTFS_FS_PARAMS want;
    ASSERT_TRUE(makeNtfsFsParams(disk.partStart(part), scantest::view(sector), want));
    EXPECT_EQ(std::get<NTFS_FS_PARAMS>(got), want) << "partition " << part;
  }
}

}  // namespace

TEST(FsCollectionDisk, EveryVolumeIsACandidateWithItsEvidenceAndSize) {
  const ScanDisk& disk = ScanDisk::get();
  const Collected& c = intact();
  // The Linux partition's entry sits in a table of no known type, which the scan does not take for one.
  for (int p : {1, 2, 3, 5}) {
    const FsCandidate* cand = c.all.find(disk.partStart(p));
    ASSERT_NE(cand, nullptr) << "partition " << p;
    EXPECT_TRUE(cand->hasPart);
    EXPECT_EQ(cand->partSystemId, disk.partType(p));
    EXPECT_EQ(cand->partSectors, disk.partSize(p));
    EXPECT_TRUE(cand->hasBoot) << "partition " << p;
    // minSs equal to maxSs means the size is pinned exactly to the boot sector's stated size.
    EXPECT_EQ(cand->minSs, statedSize(p)) << "partition " << p;
    EXPECT_EQ(cand->maxSs, statedSize(p)) << "partition " << p;
    // Partition 5 is NTFS and has no FAT group to check.
    if (p != 5) expectFatsOf(*cand, realBoot(p).fat);
  }

  const FsCandidate& fat32 = *c.all.find(disk.partStart(3));
  EXPECT_TRUE(fat32.hasBootBackup);
  EXPECT_EQ(fat32.bootBackupLba, disk.partStart(3) + kFat32Backup);
  EXPECT_EQ(candidateSystemId(fat32), 0x0C);
  // The backup copy also reads as a volume of its own, six sectors on.
  const FsCandidate* copy = c.all.find(disk.partStart(3) + kFat32Backup);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->hasBoot);
  // The copy carries only boot evidence; no entry or backup is attached to it.
  EXPECT_FALSE(copy->hasPart || copy->hasBootBackup);

  const FsCandidate& ntfs = *c.all.find(disk.partStart(5));
  // Sectors per cluster, derived from the fixture's cluster size in bytes.
  const uint64_t spc = disk.number("ntfs.cluster_size") / 512;
  EXPECT_TRUE(ntfs.hasBootBackup);
  // The NTFS backup is expected at the partition's last sector, that is, start plus size minus
  // one.
  EXPECT_EQ(ntfs.bootBackupLba, disk.partStart(5) + disk.partSize(5) - 1);
  EXPECT_TRUE(ntfs.hasNtfsVolume);
  // The MFT's LBA is the volume start plus its cluster number times sectors per cluster.
  EXPECT_EQ(ntfs.mftLba, disk.partStart(5) + disk.number("ntfs.mft_lcn") * spc);
  EXPECT_EQ(ntfs.ntfsClusterSectors, spc);
  EXPECT_EQ(ntfs.ntfsRecordSectors, disk.number("ntfs.record_size") / 512);
  EXPECT_EQ(candidateKind(ntfs), FsKind::NTFS);
  EXPECT_EQ(candidateSystemId(ntfs), 0x07);
}

TEST(FsCollectionDisk, FiltersKeepExactlyTheFourVolumes) {
  const ScanDisk& disk = ScanDisk::get();
  const Collected& c = intact();
  std::set<uint32_t> want = {disk.partStart(1), disk.partStart(2), disk.partStart(3), disk.partStart(5)};
  EXPECT_EQ(startsOf(c.filtered), want);
  // Filtering must have removed something, which rules out a pass where the collection held only
  // the four volumes.
  EXPECT_GT(c.all.size(), want.size()) << "the weak candidates existed before filtering";
}

TEST(FsCollectionDisk, ParametersEqualThoseOfTheRealBootSectors) {
  const ScanDisk& disk = ScanDisk::get();
  const Collected& c = intact();
  // Uses the filtered collection, so these calls rely on the previous test's claim that all four
  // volumes survive filtering.
  for (int p : {1, 2, 3, 5}) expectParamsOfRealBoot(*c.filtered.find(disk.partStart(p)), c.analyzer->driver(), p);
}

TEST(FsCollectionDisk, DumpShowsEveryGroupOfACandidate) {
  const ScanDisk& disk = ScanDisk::get();
  const Collected& c = intact();
  FsCollection one;
  // A one-candidate collection, so the dump lists it at Index 0.
  one.add(*c.all.find(disk.partStart(3)));
  std::ostringstream out;
  dumpCollection(out, one, c.analyzer->driver());
  const FsCandidate& fat32 = *c.all.find(disk.partStart(3));
  std::string text = out.str();
  // Each fragment only has to appear somewhere in the dump; neither order nor adjacency between
  // fragments is checked.
  for (std::string line : {
           "(not selected) Index:0 LBA: " + std::to_string(fat32.lba) + "\n",
           "Part+ 0x0C Sects:" + std::to_string(disk.partSize(3)) + " PTableLBA:0 PTableEntry:2\n",
           "Boot+\n  totalSectors: " + std::to_string(statedSize(3)) + "\n",
           "BootBackup+ LBA: " + std::to_string(fat32.bootBackupLba) + "\n",
           "FATs+ FAT32 FAT Sects:" + std::to_string(fat32.fatSects) + " FATLBA:" + std::to_string(fat32.fatLba) +
               "(++)\n",
           "RootDir+ Root LBA:" + std::to_string(fat32.rootLba) + " Last Cl:",
           std::string("SubDir-\nNTFS_volume-\n"),
           "MinSs:" + std::to_string(fat32.minSs) + " MaxSs:" + std::to_string(fat32.maxSs) + "\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << text;
}

// Each case destroys sectors of a copy of the disk and checks what still finds the volume.
struct DamageCase {
  const char* name;
  // Returns the LBAs to zero in the copied image.
  std::function<std::vector<uint32_t>()> zeroed;
  std::function<void(const Collected&)> check;
};

TEST(FsCollectionDisk, DamagedAnchorsAreBridgedByOtherEvidence) {
  const ScanDisk& disk = ScanDisk::get();
  const uint32_t ntfsStart = disk.partStart(5);
  // The checks capture disk and ntfsStart by reference; both outlive the loop that runs the cases.
  const DamageCase cases[] = {
      {"MBR zeroed", [] { return std::vector<uint32_t>{0}; },
       [&](const Collected& c) {
         // Boot sectors alone still place and size every volume.
         for (int p : {1, 2, 3, 5}) {
           const FsCandidate* cand = c.all.find(disk.partStart(p));
           ASSERT_NE(cand, nullptr) << "partition " << p;
           EXPECT_TRUE(cand->hasBoot);
           EXPECT_EQ(cand->maxSs, statedSize(p)) << "partition " << p;
         }
         // With the MBR gone, partition 1 has no entry left, while its boot sector still gives it
         // a candidate.
         EXPECT_FALSE(c.all.find(disk.partStart(1))->hasPart);
         // The logical drive keeps its entry in the extended boot record.
         EXPECT_TRUE(c.all.find(ntfsStart)->hasPart);
         // Without an entry a FAT12 volume on a hard disk counts as a stray.
         std::set<uint32_t> want = {disk.partStart(2), disk.partStart(3), ntfsStart};
         EXPECT_EQ(startsOf(c.filtered), want);
         for (int p : {2, 3, 5}) expectParamsOfRealBoot(*c.filtered.find(disk.partStart(p)), c.analyzer->driver(), p);
       }},
      {"FAT32 boot sector zeroed", [&] { return std::vector<uint32_t>{disk.partStart(3)}; },
       [&](const Collected& c) {
         const FsCandidate* cand = c.filtered.find(disk.partStart(3));
         ASSERT_NE(cand, nullptr);
         EXPECT_FALSE(cand->hasBoot);
         EXPECT_TRUE(cand->hasPart);
         EXPECT_TRUE(cand->hasBootBackup);
         EXPECT_EQ(cand->bootBackupLba, disk.partStart(3) + kFat32Backup);
         // The boot sector is zeroed, so the FAT layout is checked against the backup copy's
         // parameters.
         expectFatsOf(*cand, cand->bootBackup.fat);
         EXPECT_EQ(cand->minSs, statedSize(3));
         EXPECT_EQ(cand->maxSs, statedSize(3));
         expectParamsOfRealBoot(*cand, c.analyzer->driver(), 3);
       }},
      {"NTFS boot sector zeroed", [&] { return std::vector<uint32_t>{ntfsStart}; },
       [&](const Collected& c) {
         const FsCandidate* cand = c.filtered.find(ntfsStart);
         ASSERT_NE(cand, nullptr);
         EXPECT_FALSE(cand->hasBoot);
         EXPECT_TRUE(cand->hasBootBackup);
         // Only maxSs is pinned here, because without the primary boot sector the lower bound is
         // not checked.
         EXPECT_EQ(cand->bootBackupLba, ntfsStart + disk.partSize(5) - 1);
         EXPECT_TRUE(cand->hasNtfsVolume);
         EXPECT_EQ(cand->maxSs, statedSize(5));
         expectParamsOfRealBoot(*cand, c.analyzer->driver(), 5);
       }},
  };
  for (const DamageCase& dc : cases) {
    SCOPED_TRACE(dc.name);
    testutil::TempDir dir;
    std::string image = dir.file("disk.img");
    // Each case starts from a fresh full copy, so damage from one case never carries into the
    // next.
    testutil::writeFile(image, testutil::readFile(disk.imagePath()));
    zeroSectors(image, dc.zeroed());
    // The Collected that collect returns is a temporary that lives only until the end of this
    // statement, so check must not keep references into it.
    dc.check(*collect(image));
  }
}
