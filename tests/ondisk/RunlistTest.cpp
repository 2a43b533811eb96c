// Runlist decoding, including the compression-unit shapes, and the reader
// over a small in-memory volume.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "ondisk/ntfs/NtfsCompression.h"
#include "ondisk/ntfs/Runlist.h"
#include "ondisk/ntfs/RunlistReader.h"
#include "support/TestUtil.h"

using namespace ntfs;

namespace {

// Tests the NTFS runlist parser and the reader that maps stream sectors onto a cluster volume.
// Each RunlistEntry reads as {start cluster, stream clusters, disk clusters}: equal counts mark a
// normal run, zero disk clusters a sparse run, and fewer disk clusters a 16-cluster compressed
// unit. Parser cases feed raw runlist bytes and check the entries, streamClusters and the logged
// error tags. Reader tests fill a MemoryVolume, set a runlist and compare the bytes read, the
// count of volume reads and the failures; text renders entries through runlistText for failure
// messages.
std::string text(const std::vector<RunlistEntry>& entries) {
  std::ostringstream out;
  runlistText(out, entries);
  return out.str();
}

}  // namespace

TEST(Runlist, DecodesRunsAndCompressionUnits) {
  // A header byte's low nibble is the size of the length field and its high nibble the size of the
  // signed offset field. For example, 0x21 means one length byte 0x10 = 16 and two offset bytes
  // 0x0100 = 256. Offsets count from the previous run's start: 10 at 100 and 10 at 110 merge, then
  // 0x5A = 90 jumps from 110 to 200. With compression on, 5 data clusters plus 11 sparse ones form
  // one unit {100, 16, 5}.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool compressed;
    bool ok;
    std::vector<RunlistEntry> entries;
    const char* log;
  } cases[] = {
      {"16 clusters at 256", {0x21, 0x10, 0x00, 0x01, 0x00}, true, true, {{256, 16, 16}}, nullptr},
      {"length field of 9 bytes", {0x09, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, false, {}, "RunlistParser(90)\nRunlistParser(35)\n"},
      {"offset field of 9 bytes", {0x91, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, false, {}, "RunlistParser(90)\n"},
      {"length 0", {0x11, 0x00, 0x05, 0x00}, true, false, {}, "RunlistParser(99)\n"},
      {"no terminator", {0x11, 0x05, 0x10}, true, false, {}, "RunlistParser(30)\n"},
      {"run longer than the bytes", {0x31, 0x05}, true, false, {}, "RunlistParser(88)\n"},
      {"empty", {}, true, false, {}, "RunlistParser(30)\n"},
      {"negative jump", {0x11, 0x10, 0x20, 0x11, 0x05, 0xF0, 0x00}, true, true, {{32, 16, 16}, {16, 5, 5}}, nullptr},
      {"jump below cluster 0", {0x11, 0x05, 0xF0, 0x00}, true, false, {}, "RunlistParser(35)\n"},
      {"full 8-byte negative offset below 0",
       {0x81, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, true, false, {}, "RunlistParser(35)\n"},
      {"contiguous runs merge, the next one jumps from the last run",
       {0x11, 0x0A, 0x64, 0x11, 0x0A, 0x0A, 0x11, 0x05, 0x5A, 0x00}, true, true, {{100, 20, 20}, {200, 5, 5}}, nullptr},
      {"unit in 5 clusters, sparse tail of 11", {0x11, 0x05, 0x64, 0x01, 0x0B, 0x00}, true, true, {{100, 16, 5}}, nullptr},
      {"unit in 5 clusters, sparse 27", {0x11, 0x05, 0x64, 0x01, 0x1B, 0x00}, true, true,
       {{100, 16, 5}, {100, 16, 0}}, nullptr},
      {"20 data clusters then a tail at 4", {0x11, 0x14, 0x64, 0x01, 0x0C, 0x00}, true, true,
       {{100, 16, 16}, {116, 16, 4}}, nullptr},
      {"unit in two fragments", {0x11, 0x02, 0x64, 0x11, 0x03, 0x14, 0x01, 0x0B, 0x00}, true, true,
       {{100, 0, 2}, {120, 16, 3}}, nullptr},
      {"tail shorter than the unit needs", {0x11, 0x04, 0x64, 0x01, 0x08, 0x00}, true, false, {},
       "RunlistParser(126)\n"},
      {"tail after a sparse run", {0x01, 0x05, 0x01, 0x0B, 0x00}, true, true, {{0, 16, 0}}, nullptr},
      {"tail after a sparse run that is not a unit", {0x01, 0x05, 0x11, 0x01, 0x64, 0x01, 0x0A, 0x00}, true, false, {},
       "RunlistParser(170)\nRunlistParser(128)\nRunlistParser(75)\n"},
      {"uncompressed stream: hole anywhere", {0x11, 0x05, 0x64, 0x01, 0x03, 0x11, 0x03, 0x08, 0x00}, false, true,
       {{100, 5, 5}, {100, 3, 0}, {108, 3, 3}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::clearLog();
    RunlistParser parser(c.compressed);
    // A case is ok only if parsing and finish both succeed.
    bool ok = parser.parseRunlist(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())) && parser.finish();
    EXPECT_EQ(ok, c.ok) << testutil::logText();
    if (c.ok) {
      EXPECT_EQ(parser.entries(), c.entries) << text(parser.entries());
      uint64_t clusters = 0;
      // streamClusters must equal the sum of the entries' stream lengths.
      for (const auto& e : parser.entries()) clusters += e.vcnLength;
      EXPECT_EQ(parser.streamClusters(), clusters);
    }
    if (c.log) {
      // The expected tags must appear together as one substring of the log, not form its whole
      // text.
      EXPECT_NE(testutil::logText().find(c.log), std::string::npos) << testutil::logText();
    }
  }
}

TEST(Runlist, SparseTailContinuesInTheNextExtent) {
  RunlistParser parser;
  const uint8_t first[] = {0x11, 0x05, 0x64, 0x01, 0x06, 0x00};  // 5 at 100, 6 sparse
  const uint8_t second[] = {0x01, 0x05, 0x11, 0x10, 0x40, 0x00};  // 5 sparse, 16 at 64
  ASSERT_TRUE(parser.parseRunlist(first, sizeof first));
  // The sparse run is still open: the next extent must start at cluster 11.
  EXPECT_EQ(parser.streamClusters(), 11u);
  ASSERT_TRUE(parser.parseRunlist(second, sizeof second));
  ASSERT_TRUE(parser.finish());
  // The 5 sparse clusters close the unit at 5 + 6 + 5 = 16, so the two extents give one compressed
  // unit and one normal run.
  EXPECT_EQ(parser.entries(), (std::vector<RunlistEntry>{{100, 16, 5}, {64, 16, 16}}));
}

TEST(Runlist, EntryTexts) {
  EXPECT_EQ(text({{1000, 16, 16}, {0, 32, 0}, {5000, 0, 5}, {5005, 16, 4}, {7, 2, 3}}),
            "{1000, 16} {0, 32  (sparse)} {5000, 0 (compressed chain 5)} {5005, 16 (compressed to 4)} "
            "{7, 2, 3 (invalid)} 66 clusters");
  EXPECT_EQ(text({}), "0 clusters");
}

namespace {

// Clusters of 2 sectors of 512 bytes; cluster c holds bytes c*1024.. of `disk`.
class MemoryVolume : public ClusterVolume {
 public:
  // Each cluster is 1024 bytes, so disk holds clusters × 1024 bytes and lba × 512 indexes it
  // directly.
  explicit MemoryVolume(uint64_t clusters) : disk(clusters * 1024) {}
  uint64_t bytesPerSector() const override { return 512; }
  uint64_t sectorsPerCluster() const override { return 2; }
  uint64_t clusterToLba(uint64_t lcn) const override { return lcn * 2; }
  // Fails without copying when the range ends past disk; every call, failed or not, counts in
  // reads.
  bool readSectors(uint64_t lba, uint64_t count, void* buffer) override {
    ++reads;
    if (lba * 512 + count * 512 > disk.size()) return false;
    std::memcpy(buffer, disk.data() + lba * 512, count * 512);
    return true;
  }
  std::vector<uint8_t> disk;
  int reads = 0;
};

}  // namespace

TEST(RunlistReader, NormalSparseAndCompressedRanges) {
  MemoryVolume volume(64);
  // Mixing the byte offset with the cluster number makes every cluster's content differ.
  for (size_t i = 0; i < volume.disk.size(); ++i) volume.disk[i] = static_cast<uint8_t>(i * 7 + i / 1024);
  // One compressed unit (16 clusters = 16 KiB) in one cluster at 40: a chunk
  // that makes 4096 'z', repeated as four chunks, then an end header.
  std::vector<uint8_t> unit;
  for (int chunk = 0; chunk < 4; ++chunk) {
    // Header 0xB003 (4 data bytes; the signature bits 12-14 mean nothing),
    // flags 0b10: literal 'z', then distance 1 with the full 12-bit length
    // (4095 = 4092 + 3), allowed while at most 16 bytes are out.
    const uint8_t data[] = {0x03, 0xB0, 0x02, 'z', 0xFC, 0x0F};
    unit.insert(unit.end(), std::begin(data), std::end(data));
  }
  unit.push_back(0);
  unit.push_back(0);
  // The unit's cluster is filled first so the bytes after the end header are not zero.
  std::fill(volume.disk.begin() + 40 * 1024, volume.disk.begin() + 41 * 1024, 0xEE);
  std::copy(unit.begin(), unit.end(), volume.disk.begin() + 40 * 1024);

  RunlistReader reader(volume);
  // stream clusters: 0-2 at 10, 3-18 sparse, 19-34 compressed (at 40), 35-36 at 50
  reader.setRunlist({{10, 3, 3}, {10, 16, 0}, {40, 16, 1}, {50, 2, 2}});
  // 37 stream clusters of 2 sectors each.
  const uint64_t sectors = 37 * 2;
  std::vector<uint8_t> expected(sectors * 512, 0);
  std::copy(volume.disk.begin() + 10 * 1024, volume.disk.begin() + 13 * 1024, expected.begin());
  std::fill(expected.begin() + 19 * 1024, expected.begin() + 35 * 1024, 'z');
  std::copy(volume.disk.begin() + 50 * 1024, volume.disk.begin() + 52 * 1024, expected.begin() + 35 * 1024);

  std::vector<uint8_t> all(sectors * 512);
  testutil::clearLog();
  ASSERT_TRUE(reader.read(0, sectors, all.data())) << testutil::logText();
  EXPECT_TRUE(all == expected);

  // Sparse sectors come without touching the volume.
  volume.reads = 0;
  std::vector<uint8_t> sector(512, 0xAA);
  // Stream cluster 3 is the first sparse one, at sector 6.
  ASSERT_TRUE(reader.read(3 * 2, 1, sector.data()));
  EXPECT_EQ(volume.reads, 0);
  EXPECT_EQ(sector, std::vector<uint8_t>(512, 0));

  // Backwards, one sector at a time: the cursor restarts and each unit is
  // decompressed once per visit, not once per sector.
  std::vector<uint8_t> back(sectors * 512);
  volume.reads = 0;
  for (uint64_t s = sectors; s-- > 0;) ASSERT_TRUE(reader.read(s, 1, back.data() + s * 512));
  EXPECT_TRUE(back == expected);
  // One read per sector of the two normal runs (2 × 2 and 3 × 2) plus a single read of the
  // compressed unit.
  EXPECT_EQ(volume.reads, 2 * 2 + 1 + 3 * 2);

  testutil::clearLog();
  // The second sector lies past the stream's end, so the whole read fails.
  EXPECT_FALSE(reader.read(sectors - 1, 2, back.data()));
  EXPECT_NE(testutil::logText().find("RunlistReader(60)\n"), std::string::npos);
}

TEST(RunlistReader, DamagedUnitsAndEntriesFail) {
  MemoryVolume volume(64);
  RunlistReader reader(volume);
  std::vector<uint8_t> out(16 * 1024);
  // {63, 16, 2} needs clusters 63 and 64 of a 64-cluster volume, and {60, 16, 16} runs to cluster
  // 75. {1, 8, 3} has 8 stream but 3 disk clusters, which is neither a normal run nor a unit.
  struct Case {
    const char* name;
    std::vector<RunlistEntry> runlist;
    const char* log;
  } cases[] = {
      // All-zero data is an end header at once: the unit has no valid sector.
      {"unit that decompresses to nothing", {{20, 16, 2}}, "RunlistReader(70)\n"},
      {"unit on clusters the volume lacks", {{63, 16, 2}}, "RunlistReader(148)\n"},
      {"entry whose disk and stream extents differ", {{1, 8, 3}}, "RunlistReader(85)\n"},
      {"normal run past the volume", {{60, 16, 16}}, "RunlistReader(85)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reader.setRunlist(c.runlist);
    testutil::clearLog();
    // 32 sectors are the 16 clusters of each case's first entry.
    EXPECT_FALSE(reader.read(0, 32, out.data()));
    EXPECT_NE(testutil::logText().find(c.log), std::string::npos) << testutil::logText();
  }
  // A chain of more than 16 disk clusters cannot be one unit.
  reader.setRunlist({{1, 0, 10}, {20, 16, 10}});
  EXPECT_THROW(reader.read(0, 1, out.data()), std::runtime_error);
}
