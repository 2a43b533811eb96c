// Saved scans written before sector addresses went 64-bit load as they did
// and are written back byte for byte: version 4 stays version 4.
#include <gtest/gtest.h>

#include <string>

#include "TvxRunner.h"
#include "support/TestUtil.h"

namespace {

constexpr uint64_t kDiskBytes = 56623104;

TEST(SavedScanCompatibility, VersionFourFromBeforeLoadsAndSavesUnchanged) {
  testutil::TempDir work;
  // The description a saved scan checks is the image's name and size; the
  // content (all zero here) decides what the filters keep.
  ASSERT_EQ(testutil::run("truncate -s " + std::to_string(kDiskBytes) + " '" + work.file("disk.img") + "'"), 0);
  const std::string saved = testutil::fixture("saved-scan-v4/scan.bin");
  TvxRun run = runTvx(work.path(), "--quiet scan disk.img --load '" + saved + "' --sectors 0 --format json --save again.bin");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<uint8_t> expected = testutil::readFile(testutil::fixture("saved-scan-v4/expected.json"));
  EXPECT_EQ(run.out, std::string(expected.begin(), expected.end()));
  EXPECT_EQ(testutil::readFile(work.file("again.bin")), testutil::readFile(saved));
}

}  // namespace
