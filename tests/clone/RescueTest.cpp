#include "clone/Rescue.h"

#include <gtest/gtest.h>

#include <set>

#include "clone/Clone.h"
#include "clone/RescueMap.h"
#include "storage/ReaderFaulty.h"
#include "storage/UnreadableFill.h"
#include "support/Fakes.h"
#include "support/TestUtil.h"

namespace {

constexpr uint64_t kSector = 512;
constexpr uint64_t kChunk = 256;

struct Read {
  uint64_t lba;
  uint64_t count;
  bool ok;
};

// Keeps every read the rescue makes, in order.
class RecordingReader : public dt::Reader {
 public:
  explicit RecordingReader(dt::ReaderPtr inner) : inner_(std::move(inner)) { setSize(inner_->size()); }
  bool read(uint64_t offset, void* buffer, uint64_t length) override {
    bool ok = inner_->read(offset, buffer, length);
    reads.push_back({offset / kSector, length / kSector, ok});
    return ok;
  }
  std::vector<Read> reads;

 private:
  dt::ReaderPtr inner_;
};

// A Source of 4096 numbered sectors with a few bad ones and a bad stretch
// that spans two chunks, rescued whole into a Destination in memory.
struct Rig {
  explicit Rig(std::vector<std::pair<uint64_t, uint64_t>> bad = {{5, 1}, {1000, 100}, {2047, 1}, {4095, 1}})
      : bytes(kSectors * kSector), destination(kSectors * kSector, 0xEE) {
    for (uint64_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / kSector * 7 + 1);
    auto faulty = std::make_shared<dt::ReaderFaulty>(std::make_shared<fakes::MemoryReader>(bytes));
    for (const auto& [lba, count] : bad) {
      faulty->failSectors(lba, count);
      for (uint64_t s = lba; s < lba + count; ++s) badSectors.insert(s);
    }
    reader = std::make_shared<RecordingReader>(faulty);
    driver = std::make_unique<Driver>(reader);
  }

  CloneEnd run(fakes::RecordingInterface& ui) {
    Clone clone(*driver, kSectors * kSector, ui);
    clone.area = {0, 0, kSectors};
    if (!clone.openMap(mapPath, rescue::MapHeader{"tests", "clone", 0}, destination.bytes.size()))
      return CloneEnd::MapFailed;
    return clone.rescue(destination);
  }

  rescue::MapText savedMap() const {
    std::vector<uint8_t> text = testutil::readFile(mapPath);
    rescue::MapText map;
    EXPECT_TRUE(rescue::parseMap(reinterpret_cast<const char*>(text.data()), text.size(), map).ok());
    return map;
  }

  // The Source with the unreadable fill over every bad sector.
  std::vector<uint8_t> expectedCopy() const {
    std::vector<uint8_t> copy = bytes;
    for (uint64_t s : badSectors) fillUnreadableSectors(copy.data() + s * kSector, 1, kSector);
    return copy;
  }

  // The map of a finished rescue: copied runs, and exactly the bad sectors as bad.
  std::vector<rescue::Block> expectedBlocks() const {
    std::vector<rescue::Block> blocks;
    for (uint64_t s = 0; s < kSectors; ++s) {
      const char status = badSectors.count(s) ? '-' : '+';
      if (!blocks.empty() && blocks.back().status == status)
        blocks.back().size += kSector;
      else
        blocks.push_back({s * kSector, kSector, status});
    }
    return blocks;
  }

  static constexpr uint64_t kSectors = 4096;
  std::vector<uint8_t> bytes;
  std::set<uint64_t> badSectors;
  std::shared_ptr<RecordingReader> reader;
  std::unique_ptr<Driver> driver;
  fakes::MemoryWriter destination;
  testutil::TempDir dir;
  std::string mapPath = dir.file("rescue.map");
};

TEST(Rescue, EveryReadableSectorIsCopiedAndTheMapListsExactlyTheBadOnes) {
  Rig rig;
  fakes::RecordingInterface ui;
  ASSERT_EQ(rig.run(ui), CloneEnd::Complete);
  EXPECT_EQ(rig.destination.bytes, rig.expectedCopy());
  const rescue::MapText map = rig.savedMap();
  EXPECT_EQ(map.blocks, rig.expectedBlocks());
  EXPECT_EQ(map.currentStatus, '+');
  // Each bad sector is reported once, with the prompting reader's question.
  EXPECT_EQ(ui.questions(), rig.badSectors.size());
  EXPECT_EQ(ui.messages.front().text,
            "Read Error at LBA 5 (1 sector).\n\nContinuing could cause further damage to your Source.\n\n"
            "Do you want to continue?");
  EXPECT_EQ(ui.messages.back().text,
            "Clone incomplete. 103 sectors could not be read; the copy holds the unreadable fill there.");
}

TEST(Rescue, FirstPassJumpsPastAFailingStretchAndComesBackForIt) {
  Rig rig;
  fakes::RecordingInterface ui;
  ui.answers = {kMessageChecked};
  ASSERT_EQ(rig.run(ui), CloneEnd::Complete);
  const std::vector<Read>& reads = rig.reader->reads;
  // The chunk holding sector 1000 fails; the next read jumps a chunk past the one after it.
  size_t failed = 0;
  while (failed < reads.size() && !(reads[failed].lba == 768 && !reads[failed].ok)) ++failed;
  ASSERT_LT(failed + 1, reads.size());
  EXPECT_EQ(reads[failed + 1].lba, 768 + kChunk + kChunk);
  // Everything that reads cleanly in whole chunks is read before the first
  // sector is tried on its own, the jumped-over chunks included.
  size_t firstSingle = 0;
  while (firstSingle < reads.size() && reads[firstSingle].count != 1) ++firstSingle;
  std::set<uint64_t> chunksRead;
  for (size_t i = 0; i < reads.size(); ++i) {
    if (reads[i].count == kChunk && reads[i].ok) {
      EXPECT_LT(i, firstSingle) << "chunk at " << reads[i].lba;
      chunksRead.insert(reads[i].lba);
    }
  }
  EXPECT_TRUE(chunksRead.count(1280)) << "the chunk after the bad stretch";
  EXPECT_TRUE(chunksRead.count(256)) << "the chunk jumped over after sector 5";
  // A sector is tried on its own only where a chunk failed.
  for (size_t i = firstSingle; i < reads.size(); ++i) {
    const uint64_t chunkStart = reads[i].lba - reads[i].lba % kChunk;
    EXPECT_FALSE(chunksRead.count(chunkStart)) << "sector " << reads[i].lba;
  }
}

// However often it is stopped, the copy and the map end as one run leaves them.
TEST(Rescue, StoppedAnywhereAndRunAgainEndsAsOneUninterruptedRun) {
  Rig reference;
  fakes::RecordingInterface counting;
  counting.cancelAfterChecks = 1 << 30;  // counts the checks of a whole run
  ASSERT_EQ(reference.run(counting), CloneEnd::Complete);
  const int checks = counting.progress->checks;
  ASSERT_GT(checks, 300);
  const rescue::MapText finished = reference.savedMap();

  for (int k = 1; k < checks; k += checks / 17) {
    SCOPED_TRACE("stopped after " + std::to_string(k) + " checks");
    Rig rig;
    for (int stop : {k, k / 2 + 1, -1}) {
      fakes::RecordingInterface ui;
      ui.cancelAfterChecks = stop;
      const CloneEnd end = rig.run(ui);
      // The first run is stopped for sure; the second may have little left to do.
      const CloneEnd expected = stop == k ? CloneEnd::Stopped : CloneEnd::Complete;
      if (stop == k || stop < 0) {
        EXPECT_EQ(end, expected);
      }
      EXPECT_TRUE(end == CloneEnd::Stopped || end == CloneEnd::Complete);
      // A stopped run leaves a map that reads back.
      EXPECT_FALSE(rig.savedMap().blocks.empty());
    }
    EXPECT_EQ(rig.destination.bytes, reference.destination.bytes);
    const rescue::MapText map = rig.savedMap();
    EXPECT_EQ(map.blocks, finished.blocks);
    EXPECT_EQ(map.currentStatus, finished.currentStatus);
    EXPECT_EQ(map.currentPos, finished.currentPos);
  }
  EXPECT_EQ(reference.destination.bytes, reference.expectedCopy());
}

TEST(Rescue, ARunWithAWrittenMapLeavesWhatItCallsCopiedAlone) {
  Rig rig(std::vector<std::pair<uint64_t, uint64_t>>{});
  // Decimal numbers, as a person editing the map might write them.
  testutil::writeText(rig.mapPath, "# by hand\n1048576 ? 1\n0 1048576 +\n1048576 1048576 ?\n");
  fakes::RecordingInterface ui;
  ASSERT_EQ(rig.run(ui), CloneEnd::Complete);
  for (const Read& read : rig.reader->reads) EXPECT_GE(read.lba, 2048u);
  const std::vector<uint8_t>& copy = rig.destination.bytes;
  EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + 1048576), std::vector<uint8_t>(1048576, 0xEE));
  EXPECT_TRUE(std::equal(copy.begin() + 1048576, copy.end(), rig.bytes.begin() + 1048576));
  EXPECT_EQ(rig.savedMap().blocks, (std::vector<rescue::Block>{{0, 2097152, '+'}}));
}

TEST(Rescue, AWriteErrorStopsAndTheMapKeepsOnlyWhatWasWritten) {
  Rig rig;
  rig.destination.failAt.insert(1536 * kSector);
  fakes::RecordingInterface ui;
  EXPECT_EQ(rig.run(ui), CloneEnd::WriteFailed);
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages.back().text, "Write Error at LBA 1536 (256 sectors).");
  rescue::MapText map = rig.savedMap();
  rescue::BlockMap blocks(Rig::kSectors * kSector);
  ASSERT_TRUE(blocks.assign(map.blocks, Rig::kSectors * kSector));
  EXPECT_EQ(blocks.bytes('?', 1536 * kSector, 1792 * kSector), kChunk * kSector);
  EXPECT_EQ(blocks.bytes('+', 512 * kSector, 768 * kSector), kChunk * kSector);

  rig.destination.failAt.clear();
  fakes::RecordingInterface again;
  ASSERT_EQ(rig.run(again), CloneEnd::Complete);
  EXPECT_EQ(rig.destination.bytes, rig.expectedCopy());
  EXPECT_EQ(rig.savedMap().blocks, rig.expectedBlocks());
}

}  // namespace
