#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "discovery/FsCandidate.h"
#include "discovery/FsKinds.h"
#include "ondisk/BootParams.h"
#include "support/FatTestImage.h"
#include "support/NtfsTestImage.h"

namespace {

ConstArray sectorOf(const std::vector<uint8_t>& bytes, uint64_t lba) {
  return ConstArray(bytes.data() + lba * 512, 512);
}

}  // namespace

// Each row of the table of kinds against a volume the real tool made: the
// row must find the boot sector's copy where the tool wrote it, lead back
// from the copy to the volume's start, size the volume within its image,
// read the volume's parameters and plan a quick scan inside it, and claim a
// candidate that holds only the boot sector.
TEST(FsKinds, EveryRowAgreesWithAVolumeTheRealToolMade) {
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;
  };
  const std::vector<uint8_t> ntfs = ntfstest::image().reader->bytes();
  const Case cases[] = {
      {"fat12", &fattest::volume("fat12").bytes},
      {"fat16", &fattest::volume("fat16").bytes},
      {"fat32", &fattest::volume("fat32").bytes},
      {"ntfs", &ntfs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t>& bytes = *c.bytes;
    const uint64_t sectors = bytes.size() / 512;
    const std::optional<BootParams> boot = decodeBoot(sectorOf(bytes, 0));
    ASSERT_TRUE(boot.has_value());
    const FsKindFacts* facts = fsKindFacts(boot->kind);
    ASSERT_NE(facts, nullptr);

    const __int128 stated = facts->statedSectors(*boot);
    ASSERT_GT(stated, 0);
    ASSERT_LE(stated, __int128{sectors});
    const uint64_t lastLba = static_cast<uint64_t>(stated) - 1;

    // Only FAT32 among the FAT variants keeps a copy; NTFS always does.
    const bool keepsCopy = std::string(c.name) != "fat12" && std::string(c.name) != "fat16";
    const uint64_t copyLba = facts->backupLba(0, lastLba);
    ASSERT_LT(copyLba, sectors);
    const std::optional<BootParams> copy = decodeBoot(sectorOf(bytes, copyLba));
    EXPECT_EQ(copy.has_value() && sameBootParams(*copy, *boot), keepsCopy);
    // No limit here: the FAT row keeps twelve sectors of slack short of it.
    EXPECT_EQ(facts->backupVolumeLba(*boot, copyLba, std::numeric_limits<uint64_t>::max()),
              keepsCopy ? std::optional<uint64_t>(0) : std::nullopt);

    VolumeParams params;
    ASSERT_TRUE(facts->readBoot(0, sectorOf(bytes, 0), params));
    EXPECT_EQ(volumeKind(params), boot->kind);
    const std::vector<SectorRun> plan = facts->quickScanPlan(params, sectors);
    EXPECT_FALSE(plan.empty());
    for (const SectorRun& run : plan) {
      EXPECT_GT(run.count, 0u);
      EXPECT_LE(run.lba + run.count, sectors) << run.lba << "+" << run.count;
    }

    FsCandidate cand;
    cand.hasBoot = true;
    cand.boot = *boot;
    EXPECT_EQ(candidateKind(cand), boot->kind);
    EXPECT_EQ(candidateSystemId(cand), facts->systemId(*boot));
    EXPECT_EQ(fsKindName(boot->kind), facts->name);
  }
}
