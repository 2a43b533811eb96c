// The collection rules on hand-built scan results: how evidence groups join,
// the cluster geometry from subdirectories, sizes, both filters, and that
// garbage results neither crash nor hang.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <sstream>

#include "discovery/FsCollection.h"
#include "storage/Driver.h"
#include "storage/ReaderMemory.h"
#include "support/TestUtil.h"

namespace {


// A disk of sectors times 512 bytes held in memory, read in 512-byte sectors. The floppy flag is
// set in the driver's facts only when asked.
DriverPtr memoryDriver(uint64_t sectors, bool floppy = false) {
  auto driver = std::make_shared<Driver>(std::make_shared<dt::ReaderMemory>(sectors * 512), 512);
  if (floppy) driver->facts().isFloppy = true;
  return driver;
}

// Builds FAT boot parameters with two FATs. The root directory follows the reserved sectors and
// both FATs, and the data area follows the root entries rounded up to whole sectors. For example,
// fatBoot(60000, 4, 64, 1, 512) gives a root offset of 1 + 2 * 64 = 129 and a data offset of 129 +
// 16384 / 512 = 161. With no root entries, the data offset equals the root offset.
BootParams fatBoot(uint32_t total, uint32_t spc, uint32_t fatSectors, uint32_t reserved, uint32_t rootEntries) {
  BootParams b;
  b.kind = FsKind::FAT;
  b.fat = {total, spc, fatSectors, reserved, rootEntries, rootEntries ? 0u : 2u, 0, 0};
  b.fat.rootDirectoryLbaOffset = reserved + 2 * fatSectors;
  b.fat.dataLbaOffset = b.fat.rootDirectoryLbaOffset + (rootEntries * 32 + 511) / 512;
  return b;
}

// Fills the NTFS parameters in field order: total sectors, sectors per cluster, MFT cluster,
// mirror cluster, and then a constant 2.
BootParams ntfsBoot(uint64_t total, uint8_t spc, uint64_t mft, uint64_t mirr) {
  BootParams b;
  b.kind = FsKind::NTFS;
  b.ntfs = {total, spc, mft, mirr, 2};
  return b;
}

// A one-sector directory run at lba, carrying dot in both its fifth and seventh fields. The
// subdirectory cases pair such runs by their dot values.
DirectoryRun firstSector(uint32_t lba, uint32_t dot, uint32_t dotDot = 0) {
  return {lba, 1, true, false, dot, dotDot, dot};
}

// Collects with the driver's default search window and no filtering, so the rules cases see raw
// candidates.
FsCollection collectFrom(const ScanResults& results, const Driver& driver) {
  CreateFSCollectionParameters params(results, driver, CreateFSCollectionParameters::defaultSearchWindow(driver));
  FsCollection collection;
  createFsCollection(collection, params);
  return collection;
}

struct RulesCase {
  const char* name;
  uint64_t diskSectors;
  bool floppy;
  // Fills the empty scan results that the case hands to collection.
  std::function<void(ScanResults&)> build;
  std::function<void(const FsCollection&)> check;
};

}  // namespace

// Each case gets its own driver and fresh results, so cases cannot affect each other.
TEST(FsCollectionRules, EvidenceJoinsAndSplitsByTheRules) {
  const RulesCase cases[] = {
      {"FAT32 backup copy also reads as a volume six sectors on", 200000, false,
       [](ScanResults& r) {
         BootParams b = fatBoot(100000, 8, 600, 32, 0);
         r.bootSectors[63] = {63, b};
         // 69 - 63 = 6, the FAT32 backup distance, so the second boot sector attaches to the
         // volume at 63 as its backup.
         r.bootSectors[69] = {69, b};
       },
       [](const FsCollection& c) {
         const FsCandidate* main = c.find(63);
         ASSERT_NE(main, nullptr);
         EXPECT_TRUE(main->hasBoot && main->hasBootBackup);
         EXPECT_EQ(main->bootBackupLba, 69u);
         const FsCandidate* copy = c.find(69);
         ASSERT_NE(copy, nullptr);
         EXPECT_TRUE(copy->hasBoot);
         EXPECT_FALSE(copy->hasBootBackup || copy->hasPart);
       }},
      {"NTFS boot sector is also the backup of a volume before it", 400000, false,
       [](ScanResults& r) { r.bootSectors[150000] = {150000, ntfsBoot(100000, 8, 4, 2)}; },
       [](const FsCollection& c) {
         ASSERT_NE(c.find(150000), nullptr);
         EXPECT_TRUE(c.find(150000)->hasBoot);
         const FsCandidate* before = c.find(50000);
         ASSERT_NE(before, nullptr);
         EXPECT_TRUE(before->hasBootBackup && !before->hasBoot);
         EXPECT_EQ(before->bootBackupLba, 150000u);
       }},
      {"boot sector of another kind than the entry starts no group there", 200000, false,
       [](ScanResults& r) {
         PartitionTableRecord t;
         t.slots[0] = {0x07, 63, 100000};
         // The entry's type does not match the FAT boot sector at its start, so the candidate at
         // 63 keeps the entry but not the boot sector.
         r.partitionTables[0] = t;
         r.bootSectors[63] = {63, fatBoot(100000, 8, 600, 32, 0)};
       },
       [](const FsCollection& c) {
         ASSERT_NE(c.find(63), nullptr);
         EXPECT_TRUE(c.find(63)->hasPart);
         EXPECT_FALSE(c.find(63)->hasBoot);
       }},
      {"two subdirectories give the cluster size and cluster 2", 200000, false,
       [](ScanResults& r) {
         r.directoryRuns[5000] = firstSector(5000, 10);
         // The runs are 32 sectors apart and their clusters 4 apart, giving 8 sectors per cluster.
         // Cluster 2 then lies at 5000 - (10 - 2) * 8 = 4936, and 14 is the highest cluster seen.
         r.directoryRuns[5032] = firstSector(5032, 14);
       },
       [](const FsCollection& c) {
         const FsCandidate* cand = c.find(4936);
         ASSERT_NE(cand, nullptr);
         EXPECT_TRUE(cand->hasSubDir);
         EXPECT_EQ(cand->clusterSectors, 8u);
         EXPECT_EQ(cand->cluster2Lba, 4936u);
         EXPECT_EQ(cand->maxThisCluster, 14u);
         EXPECT_EQ(cand->subDirVotes, 2u);
       }},
      {"subdirectories join the volume whose boot sector puts cluster 2 there", 200000, false,
       [](ScanResults& r) {
         r.bootSectors[1000] = {1000, fatBoot(60000, 4, 64, 1, 512)};  // cluster 2 at 1000 + 161
         // These runs are clusters 10 and 20 at 4 sectors per cluster, counted from the boot
         // sector's cluster 2 at 1161.
         r.directoryRuns[1161 + 8 * 4] = firstSector(1161 + 8 * 4, 10);
         r.directoryRuns[1161 + 18 * 4] = firstSector(1161 + 18 * 4, 20);
       },
       [](const FsCollection& c) {
         ASSERT_NE(c.find(1000), nullptr);
         EXPECT_TRUE(c.find(1000)->hasSubDir);
         EXPECT_EQ(c.find(1000)->cluster2Lba, 1161u);
         EXPECT_EQ(c.find(1161), nullptr) << "the group went to the volume, not to a candidate of its own";
       }},
      {"subdirectories join a FAT partition entry they fit into", 200000, false,
       [](ScanResults& r) {
         PartitionTableRecord t;
         t.slots[1] = {0x06, 2000, 60000};
         r.partitionTables[0] = t;
         // With no boot sector, the pair's spacing gives 4 sectors per cluster and cluster 2 at
         // 2161. That falls inside the entry's range of 2000 to 62000, so the group joins the
         // entry.
         r.directoryRuns[2161 + 8 * 4] = firstSector(2161 + 8 * 4, 10);
         r.directoryRuns[2161 + 18 * 4] = firstSector(2161 + 18 * 4, 20);
       },
       [](const FsCollection& c) {
         ASSERT_NE(c.find(2000), nullptr);
         EXPECT_TRUE(c.find(2000)->hasSubDir);
         EXPECT_EQ(c.find(2000)->clusterSectors, 4u);
         EXPECT_EQ(c.find(2161), nullptr);
       }},
      {"spacing that is no cluster size gives no geometry", 200000, false,
       [](ScanResults& r) {
         r.directoryRuns[5000] = firstSector(5000, 10);
         // 12 sectors over 4 clusters gives 3 sectors per cluster, which is not accepted, so
         // nothing is created.
         r.directoryRuns[5012] = firstSector(5012, 14);  // 3 sectors per cluster
       },
       [](const FsCollection& c) { EXPECT_TRUE(c.empty()); }},
      {"root directory run matching nothing on a hard disk creates nothing", 200000, false,
       [](ScanResults& r) { r.directoryRuns[700] = {700, 4, false, true, 0, 0, 30}; },
       [](const FsCollection& c) { EXPECT_TRUE(c.empty()); }},
      {"on a floppy a lone root directory is a candidate, whose FATs fill the gap before it", 2880, true,
       [](ScanResults& r) { r.directoryRuns[19] = {19, 14, false, true, 0, 0, 30}; },
       [](const FsCollection& c) {
         ASSERT_EQ(c.size(), 1u);
         const FsCandidate& cand = *c.candidates().begin();
         EXPECT_EQ(cand.lba, 0u) << "moved to the start the FATs imply";
         EXPECT_TRUE(cand.hasRootDir);
         EXPECT_EQ(cand.rootLba, 19u);
         ASSERT_TRUE(cand.hasFats);
         EXPECT_EQ(cand.fatLba, 1u);
         EXPECT_EQ(cand.fatSects, 9u);
         EXPECT_EQ(cand.fatType, FatType::FAT12);
       }},
      {"a partition size outside the bounds is passed over for the boot sector's", 200000, false,
       [](ScanResults& r) {
         PartitionTableRecord t;
         // The entry's 50 sectors are fewer than the 32 reserved plus 2 * 600 FAT sectors (1232),
         // so the stated 100000 is used instead.
         t.slots[0] = {0x0B, 63, 50};  // ends before the FATs do
         r.partitionTables[0] = t;
         r.bootSectors[63] = {63, fatBoot(100000, 8, 600, 32, 0)};
       },
       [](const FsCollection& c) {
         ASSERT_NE(c.find(63), nullptr);
         EXPECT_EQ(c.find(63)->minSs, 100000u);
         EXPECT_EQ(c.find(63)->maxSs, 100000u);
       }},
      {"a stated size outside the bounds keeps the computed bounds", 200000, false,
       [](ScanResults& r) { r.bootSectors[63] = {63, fatBoot(1000, 8, 600, 32, 0)}; },
       [](const FsCollection& c) {
         const FsCandidate* cand = c.find(63);
         ASSERT_NE(cand, nullptr);
         ASSERT_TRUE(cand->hasFats);
         EXPECT_EQ(cand->minSs, 32u + 2 * 600) << "the FATs lie inside the volume";
         EXPECT_EQ(cand->maxSs, 200000u - 63) << "up to the end of the disk";
       }},
  };
  for (const RulesCase& rc : cases) {
    SCOPED_TRACE(rc.name);
    DriverPtr driver = memoryDriver(rc.diskSectors, rc.floppy);
    ScanResults results;
    rc.build(results);
    rc.check(collectFrom(results, *driver));
  }
}

namespace {

struct FilterCase {
  const char* name;
  std::function<void(FsCandidate&)> make;
  // Sets up the single candidate's evidence; it starts at LBA 1000 on a 4000-sector disk.
  bool passesThin;
  bool passesKind;
};

}  // namespace

// Both filters run independently on the same one-candidate input here, not chained, so each
// expectation isolates one filter.
TEST(FsCollectionFilters, EachFilterKeepsOnlyConvincingCandidates) {
  const FilterCase cases[] = {
      {"no evidence", [](FsCandidate&) {}, false, false},
      {"Linux partition entry only",
       [](FsCandidate& c) {
         c.hasPart = true;
         c.partSystemId = 0x83;
       },
       false, false},
      {"boot sector only", [](FsCandidate& c) { c.hasBoot = true, c.boot = fatBoot(100000, 8, 600, 32, 0); }, false,
       true},
      {"NTFS volume only stays through filter 1",
       [](FsCandidate& c) {
         c.hasNtfsVolume = true;
         // 32 and 16 sectors past the start are clusters 4 and 2 at 8 sectors per cluster.
         c.mftLba = 1000 + 32;
         c.mftMirrLba = 1000 + 16;
         c.ntfsClusterSectors = 8;
         c.ntfsRecordSectors = 2;
         c.bitmapSize = 32;
         c.maxSs = 2000;
       },
       true, true},
      {"NTFS boot sector that reads as zeros is not replaced by a synthesized one",
       [](FsCandidate& c) {
         c.hasPart = true;
         c.partSystemId = 0x07;
         c.hasBoot = true;
         // The stated 1999 sectors put the backup at 1000 + 1999 = 2999, inside this 4000-sector
         // disk.
         c.boot = ntfsBoot(1999, 8, 4, 2);
       },
       true, false},
      {"FAT32 with both FAT hits and a root",
       [](FsCandidate& c) {
         c.hasBoot = true, c.boot = fatBoot(100000, 8, 600, 32, 0);
         c.hasFats = true, c.fatType = FatType::FAT32, c.fatHit = c.mirrorHit = true;
         c.hasRootDir = true;
       },
       true, true},
      {"FAT32 whose FATs were seen only once",
       [](FsCandidate& c) {
         c.hasBoot = true, c.boot = fatBoot(100000, 8, 600, 32, 0);
         // Only fatHit is set, so the FATs were seen once; thin evidence rejects this while the
         // kind filter keeps it.
         c.hasFats = true, c.fatType = FatType::FAT32, c.fatHit = true;
         c.hasRootDir = true;
       },
       false, true},
      {"FAT32 without any directory",
       [](FsCandidate& c) {
         c.hasBoot = true, c.boot = fatBoot(100000, 8, 600, 32, 0);
         c.hasFats = true, c.fatType = FatType::FAT32, c.fatHit = c.mirrorHit = true;
       },
       false, true},
      {"subdirectories with many votes need no FAT hits",
       [](FsCandidate& c) {
         c.hasPart = true, c.partSystemId = 0x0C;
         // Ten votes are enough for the thin filter even with no FAT group at all.
         c.hasSubDir = true, c.subDirVotes = 10;
       },
       true, true},
      {"FAT12 without entry on a hard disk",
       [](FsCandidate& c) {
         // Without a partition entry on a non-floppy disk, the kind filter keeps this FAT12 volume
         // while the thin filter drops it.
         c.hasBoot = true, c.boot = fatBoot(2000, 1, 6, 1, 224);
         c.hasFats = true, c.fatType = FatType::FAT12, c.fatHit = c.mirrorHit = true;
         c.hasRootDir = true;
       },
       false, true},
      {"guessed FATs without hits beside a lone root directory",
       [](FsCandidate& c) {
         c.hasFats = true, c.fatType = FatType::FAT16;
         c.hasRootDir = true;
       },
       false, false},
      {"guessed FATs without hits beside root and subdirectories",
       [](FsCandidate& c) {
         c.hasFats = true, c.fatType = FatType::FAT16;
         c.hasRootDir = true;
         c.hasSubDir = true;
       },
       false, true},
  };
  DriverPtr driver = memoryDriver(4000);
  for (const FilterCase& fc : cases) {
    SCOPED_TRACE(fc.name);
    FsCandidate cand;
    cand.lba = 1000;
    fc.make(cand);
    FsCollection in;
    in.add(cand);
    FsCollection thin, kind;
    filterThinEvidence(thin, in, *driver);
    filterKind(kind, in, *driver);
    EXPECT_EQ(thin.size(), fc.passesThin ? 1u : 0u);
    EXPECT_EQ(kind.size(), fc.passesKind ? 1u : 0u);
  }
}

TEST(FsCollectionRules, CancelStopsTheCollection) {
  struct Cancel : InterfaceCallback {
    // Every progress check throws, so this only passes if createFsCollection calls check() even
    // when the scan results are empty.
    void check() override { throw InterruptedException(); }
  } cancel;
  DriverPtr driver = memoryDriver(1000);
  ScanResults results;
  CreateFSCollectionParameters params(results, *driver, 100);
  params.setInterfaceCallback(&cancel);
  FsCollection collection;
  EXPECT_THROW(createFsCollection(collection, params), InterruptedException);
}

// Random hits of every kind, clustered so that steps actually pair them up.
ScanResults garbageResults(std::mt19937& rng, uint32_t span) {
  ScanResults r;
  auto lba = [&] { return static_cast<uint32_t>(rng() % span); };
  auto any = [&] { return static_cast<uint32_t>(rng()); };
  auto small = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  for (int i = 0; i < 20; ++i) {
    PartitionTableRecord t;
    t.lba = lba();
    // Each slot takes a random type, and its start and size are each either in range or arbitrary.
    for (auto& s : t.slots) s = {static_cast<uint8_t>(rng()), rng() % 2 ? lba() : any(), rng() % 2 ? small(span) : any()};
    r.partitionTables[t.lba] = t;
  }
  for (int i = 0; i < 40; ++i) {
    uint32_t at = lba();
    BootParams b = rng() % 2 ? fatBoot(rng() % 2 ? small(span) : any(), small(256), rng() % 2 ? small(3000) : any(),
                                       small(64), small(1024))
                             : ntfsBoot(rng() % 2 ? small(span) : ~0ull - small(5), static_cast<uint8_t>(small(3)),
                                        rng() % 2 ? small(span) : ~0ull / (1 + small(7)), small(span));
    // For about a quarter of the boot sectors, including NTFS ones, the FAT offsets are
    // overwritten with arbitrary values.
    if (rng() % 4 == 0) b.fat.dataLbaOffset = any(), b.fat.rootDirectoryLbaOffset = any();
    r.bootSectors[at] = {at, b};
  }
  for (int i = 0; i < 60; ++i) {
    uint32_t at = lba();
    r.fatStarts[at] = {at, static_cast<FatType>(small(5))};
  }
  for (int i = 0; i < 200; ++i) {
    uint32_t at = lba();
    r.directoryRuns[at] = {at, rng() % 8 ? small(8) : any(), rng() % 2 == 0, rng() % 2 == 0,
                           rng() % 2 ? small(70000) : any(), small(3), rng() % 2 ? small(70000) : any()};
  }
  for (int i = 0; i < 40; ++i) {
    uint32_t at = lba();
    uint64_t lcn = rng() % 3 ? small(64) : NtfsSystemRecord::kNone;
    r.ntfsSystemRecords[at] = {at, static_cast<uint8_t>(1 + small(3)), lcn, rng() % 2 ? small(4096) : ~0ull};
  }
  // Near-valid structures, with random flaws, so that the pairing steps run deep.
  const uint32_t c = 1u << small(8);
  const uint32_t cluster2 = lba();
  for (int i = 0; i < 12; ++i) {
    uint32_t dot = 2 + small(rng() % 2 ? 100 : 100000);
    // Runs sit exactly where their dot cluster belongs, except about a quarter are shifted 0 to 2
    // sectors.
    uint32_t at = cluster2 + (dot - 2) * c + (rng() % 4 == 0 ? small(3) : 0);
    r.directoryRuns[at] = firstSector(at, dot, rng() % 2 ? 0 : small(50));
  }
  const uint32_t s = 1u << small(4);
  const uint32_t mft = lba(), mftLcn = small(1000), mirrLcn = mftLcn + 1 + small(1000);
  // The mirror is placed at the cluster distance between the two LCNs, so the MFT and mirror
  // records agree on geometry.
  const uint32_t mirr = mft + (mirrLcn - mftLcn) * s;
  const uint8_t which[] = {1, 2, 3, 1, 2};
  const uint32_t at[] = {mft, mft + 2, mft + 12, mirr, mirr + 2};
  // The last entry sometimes carries a random LCN, which breaks the mirror's agreement.
  const uint64_t lcn[] = {mftLcn, mirrLcn, small(9), mftLcn, rng() % 4 ? mirrLcn : small(9)};
  for (int i = 0; i < 5; ++i) r.ntfsSystemRecords[at[i]] = {at[i], which[i], lcn[i], small(4096)};
  return r;
}

TEST(FsCollectionRules, GarbageScanResultsNeverCrashOrHang) {
  // A fixed seed makes every round reproducible.
  std::mt19937 rng(20261213);
  for (int round = 0; round < 150; ++round) {
    // Rounds alternate a 4096-sector span with a 2^30 one. Every third round uses a 1-sector disk
    // and every fifth round a floppy.
    const uint32_t span = round % 2 ? 4096 : 1u << 30;
    DriverPtr driver = memoryDriver(round % 3 == 0 ? 1 : 4096, round % 5 == 0);
    ScanResults results = garbageResults(rng, span);
    FsCollection all = collectFrom(results, *driver);
    FsCollection thin, kept;
    filterThinEvidence(thin, all, *driver);
    filterKind(kept, thin, *driver);
    std::ostringstream dump;
    dumpCollection(dump, all, *driver);
    for (const FsCandidate& cand : all.candidates()) {
      // Bounds must stay ordered for every candidate, however malformed the input.
      ASSERT_LE(cand.minSs, cand.maxSs) << "round " << round << " candidate at " << cand.lba;
      (void)makeFsParamsForCandidate(cand, *driver);
      (void)candidateSystemId(cand);
    }
    // Filtering can only remove candidates, never add them.
    ASSERT_LE(kept.size(), all.size());
  }
}
