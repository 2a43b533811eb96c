// A deleted file whose pieces lie around a live file: its clusters were freed
// together, so reading it must step over the live file's clusters.
#include <gtest/gtest.h>

#include "support/FatTestImage.h"

namespace {

using namespace fattest;

TEST(FatDeletedFile, FragmentedAroundALiveFileComesBackWhole) {
  testutil::TempDir dir;
  const std::string image = dir.file("frag.img");
  // FAT16, 4 sectors a cluster. FIRST.BIN takes clusters 2-4 and LIVE.BIN 5-6;
  // with FIRST.BIN deleted, FRAG.BIN fills 2-4 and goes on at 7; then it is
  // deleted too, leaving LIVE.BIN between its two pieces.
  const std::string script =
      "cd '" + dir.path() + "' && export MTOOLS_SKIP_CHECK=1 && truncate -s 16M frag.img && "
      "mkfs.vfat -F 16 -s 4 frag.img >/dev/null && head -c 6144 /dev/urandom >first && "
      "head -c 4096 /dev/urandom >live && head -c 10340 /dev/urandom >frag && "
      "mcopy -i frag.img first ::/FIRST.BIN && mcopy -i frag.img live ::/LIVE.BIN && mdel -i frag.img ::/FIRST.BIN && "
      "mcopy -i frag.img frag ::/FRAG.BIN && mshowfat -i frag.img ::/FRAG.BIN && mdel -i frag.img ::/FRAG.BIN";
  int status = -1;
  ASSERT_EQ(testutil::capture(script, &status), "::/FRAG.BIN <2-4> <7-9>\n") << "the fixture lost its layout";
  ASSERT_EQ(status, 0);
  const std::vector<uint8_t> bytes = testutil::readFile(image);
  FAT_FS_PARAMS params;
  ASSERT_TRUE(makeFatFsParams(0, ConstArray(bytes.data(), 512), params));

  Tree map = buildTree(driverOver(bytes), params);
  const Listing listing = walk(*map);
  const tree::Elem* deleted = nullptr;
  for (const auto& [path, listed] : listing)
    if (listed.elem.has(tree::Elem::DELETED) && listed.elem.Size == 10340) deleted = &listed.elem;
  ASSERT_NE(deleted, nullptr);
  const std::vector<uint8_t> expected = testutil::readFile(dir.file("frag"));
  // Recovery streams it; viewing reads it in pieces that cross the gap.
  EXPECT_EQ(streamAll(*map, *deleted), expected);
  EXPECT_EQ(readAll(*map, *deleted, 3000), expected);
  // The live file is untouched by all this.
  ASSERT_EQ(listing.count("LIVE.BIN"), 1u);
  EXPECT_EQ(streamAll(*map, listing.at("LIVE.BIN").elem), testutil::readFile(dir.file("live")));
}

}  // namespace
