// The NTFS tree over patched copies of a real volume: records, attributes,
// runlists, indexes and parents that contradict themselves become statuses
// on their entries while the rest of the tree is built; large sparse files,
// partial reads and the $MFT runlist recreated from scanned records.
#include <cstring>
#include <algorithm>
#include <functional>

#include "NtfsMapSupport.h"
#include "NtfsTreeImage.h"
#include "main/DebugLog.h"
#include "ondisk/ntfs/NtfsAttribute.h"
#include "storage/ReaderFaulty.h"
#include "tree/Recoverer.h"
#include "tree/Unreadable.h"

using namespace ntfsmap;

namespace {

// Read once per test program and then shared, so every case must patch a copy of these bytes and
// never the vector itself.
const std::vector<uint8_t>& cleanImage() {
  static const std::vector<uint8_t> bytes = testutil::readFile(ntfstree::volume().image());
  return bytes;
}

// Built once from the unpatched image; cases take record numbers (`Address`) from it and compare
// it with damaged trees, so nothing may patch before it is first used.
const Listing& cleanListing() {
  static const Listing listing = [] {
    Tree map = buildTree(cleanImage(), paramsOf(cleanImage()));
    return walk(*map);
  }();
  return listing;
}

// Offsets are taken from the clean image but patches only change bytes in place, so the same
// offset also points into each patched copy.
uint64_t recordOffset(const std::string& path) { return recordOffsetIn(cleanImage(), path); }

// The offset in the image of the first attribute of `type` in the record of `path`.
uint64_t attributeOffset(const std::string& path, uint32_t type) { return attributeOffsetIn(cleanImage(), path, type); }

// Writes the low `n` bytes of `value` little-endian, for example value 0x7FFF with n = 4 gives FF
// 7F 00 00; bytes above `n` are dropped.
void putLe(std::vector<uint8_t>& bytes, uint64_t at, uint64_t value, int n) {
  for (int i = 0; i < n; ++i) bytes[at + static_cast<uint64_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// The offset of the INDX record that holds `name` (UTF-16) in its first sector.
uint64_t indexRecordHolding(const std::string& name) {
  // Each char is followed by a zero byte, which gives UTF-16LE only for ASCII names; "$AttrDef"
  // becomes 16 bytes.
  std::string utf16;
  for (char c : name) utf16 += std::string{c, '\0'};
  const auto& bytes = cleanImage();
  // Looks only at 4096-byte steps from the image start, and `at + 4096 <= size` keeps the last
  // candidate whole.
  for (uint64_t at = 0; at + 4096 <= bytes.size(); at += 4096) {
    if (std::memcmp(&bytes[at], "INDX", 4) != 0) continue;
    // The search stops before byte 510, so the match lies in the first sector ahead of its last
    // two bytes, the ones the torn-index case flips.
    if (std::search(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 510),
                    utf16.begin(), utf16.end()) != bytes.begin() + static_cast<std::ptrdiff_t>(at + 510))
      return at;
  }
  // Thrown when no aligned INDX record holds the name; this ends the test that asked.
  throw std::runtime_error("no INDX");
}

}  // namespace

// Each case patches a fresh copy, builds the tree, checks the debug log, walks and checks the
// listing, optionally reads, and then proves that frag/many.bin, which no patch touches, still
// reads as it does on the clean volume.
TEST(NtfsDamage, ContradictionsBecomeStatusesAndTheRestOfTheTreeIsBuilt) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> patch;
    std::function<void(const Listing&)> check;
    // When null, no log text is required.
    const char* logged;  // the debug line that names the contradiction, if any
    // What reading the damaged tree gives, when the case is about that.
    std::function<void(tree::NTFSMapImpl&, const Listing&)> read = nullptr;
  };
  const std::string deep = "docs/nested/deeper/deep.txt";
  const std::string accented = "docs/Ünïcødé café crème brûlée.txt";
  const std::string random = "docs/nested/A long file name with spaces, commas and more than one hundred characters in "
                             "it so that it needs every byte of room.data";
  // Returns a check that the entry exists and has link kind TO rather than GOOD.
  auto listedOnlyByItsFolder = [](const std::string& path) {
    return [path](const Listing& l) {
      ASSERT_TRUE(l.count(path)) << path;
      EXPECT_EQ(l.at(path).linkKind(), tree::Elem::TO) << path;
    };
  };
  // Returns a check that the entry is still GOOD yet carries the TORN flag.
  auto confirmedAndTorn = [](const std::string& path) {
    return [path](const Listing& l) {
      ASSERT_TRUE(l.count(path)) << path;
      EXPECT_EQ(l.at(path).linkKind(), tree::Elem::GOOD) << path;
      EXPECT_TRUE(l.at(path).has(tree::Elem::TORN)) << path;
    };
  };
  // The file's bytes come back, and what is said of it names the damage.
  auto readWith = [](const std::string& path, const std::string& damage, bool whole) {
    // The check needs a problem text naming the damage, a problem not marked unrecoverable, bytes
    // equal to the expected file, and a completeness flag equal to `whole`. A torn file record
    // gives false; a torn index with an intact record gives true.
    return [=](tree::NTFSMapImpl& map, const Listing& l) {
      const tree::EntryProblem problem = map.entryProblem(l.at(path));
      EXPECT_NE(problem.text.find(damage), std::string::npos) << problem.text;
      EXPECT_FALSE(problem.unrecoverable);
      bool complete = true;
      EXPECT_EQ(recovered(map, l.at(path), &complete), testutil::readFile(ntfstree::volume().expect() + "/" + path));
      EXPECT_EQ(complete, whole);
    };
  };
  const Case cases[] = {
      {"a torn record (a sector that does not end with the update sequence number)",
       [&](std::vector<uint8_t>& b) { b[recordOffset(deep) + 510] ^= 0xFF; }, confirmedAndTorn(deep), "torn record",
       readWith(deep, "a sector of its file record is torn", false)},
      {"a torn index record",
       [&](std::vector<uint8_t>& b) { b[indexRecordHolding("$AttrDef") + 510] ^= 0xFF; }, confirmedAndTorn("holes.bin"),
       "torn index record", readWith("holes.bin", "a sector of the folder index that lists it is torn", true)},
      {"a folder entry left behind when its file record was taken over by another file",
       [&](std::vector<uint8_t>& b) { b = withStaleEntry(cleanImage(), "trash/kept.txt", "frag/a.bin"); },
       [](const Listing& l) {
         // Asserted first, so the `at` calls below cannot throw on a missing entry.
         ASSERT_TRUE(l.count("trash/kept.txt"));
         EXPECT_EQ(l.at("trash/kept.txt").linkKind(), tree::Elem::TO);
         EXPECT_EQ(l.at("frag/a.bin").linkKind(), tree::Elem::GOOD);
       },
       nullptr,
       [](tree::NTFSMapImpl& map, const Listing& l) {
         // Never the other file's bytes under the entry's name; the other
         // file itself comes back under its own.
         const tree::Elem& stale = l.at("trash/kept.txt");
         bool complete = true;
         // The stale name recovers to nothing and says it is incomplete instead of yielding
         // a.bin's bytes.
         EXPECT_TRUE(recovered(map, stale, &complete).empty());
         EXPECT_FALSE(complete);
         char byte = 0;
         // A direct read fails with a negative count rather than returning zero bytes.
         EXPECT_LT(map.readElemData(stale, &byte, 1, 0), 0);
         const tree::EntryProblem problem = map.entryProblem(stale);
         EXPECT_TRUE(problem.unrecoverable);
         EXPECT_NE(problem.text.find("now holds another file, a.bin"), std::string::npos) << problem.text;
         // a.bin itself is unharmed: its bytes come back whole under its own path.
         EXPECT_EQ(recovered(map, l.at("frag/a.bin")), testutil::readFile(ntfstree::volume().expect() + "/frag/a.bin"));
       }},
      {"an attribute running past its record",
       [&](std::vector<uint8_t>& b) { putLe(b, attributeOffset(accented, ntfs::kAttrStandardInformation) + 4, 0x7FFF, 4); },
       listedOnlyByItsFolder(accented), "NtfsFileRecordParser(82)"},
      {"a runlist pointing outside the volume",
       [&](std::vector<uint8_t>& b) {
         // The first DATA attribute of the long-named file; it must be non-resident for the
         // runlist below to exist.
         const uint64_t data = attributeOffset(random, ntfs::kAttrData);
         // The 16-bit little-endian value at bytes 32-33 of the attribute gives the runlist's
         // offset from the attribute start; if it holds 0x40, the runlist begins at data + 64.
         const uint64_t runlist = data + (b[data + 32] | (b[data + 33] << 8));
         // One run of 1 cluster at a cluster far past the end.
         const uint8_t run[] = {0x41, 0x01, 0x00, 0x00, 0x00, 0x7F, 0x00};
         // Only the first `sizeof run` bytes of the runlist are overwritten; the record stays
         // otherwise intact.
         std::memcpy(&b[runlist], run, sizeof run);
       },
       listedOnlyByItsFolder(random), "NtfsFileParser(240)"},
      {"an index node that leads back to itself",
       [&](std::vector<uint8_t>& b) {
         // The root's first leaf entry ($AttrDef) gets a sub-node: its own VCN 0.
         const uint64_t indx = indexRecordHolding("$AttrDef");
         // The node header follows the 24-byte record header of the INDX record.
         const uint64_t node = indx + 24;
         // The first entry lies at the 16-bit offset stored at the start of the node header.
         const uint64_t entry = node + (b[node] | (b[node + 1] << 8));
         // The entry's 16-bit total length, used to find its last 8 bytes.
         const uint32_t length = b[entry + 8] | (b[entry + 9] << 8);
         // The 16-bit value at entry+10 drops by 8, the room the sub-node VCN takes at the entry's
         // end.
         putLe(b, entry + 10, (b[entry + 10] | (b[entry + 11] << 8)) - 8u, 2);
         // Bit 0 of the flags marks the entry as having a sub-node.
         b[entry + 12] |= 1;
         // Zeroing the last 8 bytes makes that sub-node VCN 0, the node that holds the entry.
         putLe(b, entry + length - 8, 0, 8);
       },
       [](const Listing& l) {
         // The files of the root are still there, described by their own records.
         for (const char* path : {"holes.bin", "streams.txt", "docs/linked.txt", "frag/a.bin"})
           EXPECT_TRUE(l.count(path)) << path;
       },
       "NtfsFileParser(534)"},
      {"a parent chain that loops",
       [&](std::vector<uint8_t>& b) {
         // Record number of docs/nested/deeper, which lies below docs/nested.
         const uint64_t deeper = cleanListing().at("docs/nested/deeper").Address;
         const uint64_t name = attributeOffset("docs/nested", ntfs::kAttrFileName);
         // The resident value starts at the 16-bit offset stored at byte 20 of the FILE_NAME
         // attribute; its first 6 bytes are the parent's record number.
         const uint64_t value = name + (b[name + 20] | (b[name + 21] << 8));
         // Makes nested's parent its own child, so following parents goes nested, deeper, nested
         // and never reaches the root.
         putLe(b, value, deeper, 6);
       },
       [](const Listing& l) {
         bool found = false;
         // Searched by name in any path, since the loop may place the file somewhere other than
         // its clean path.
         for (const auto& [path, elem] : l) found = found || path.find("deep.txt") != std::string::npos;
         EXPECT_TRUE(found);
         // The folder that lists "nested" is no longer confirmed by it.
         ASSERT_TRUE(l.count("docs/nested"));
         // Link kind TO: the folder's index still names "nested" but its record no longer points
         // back.
         EXPECT_EQ(l.at("docs/nested").linkKind(), tree::Elem::TO);
       },
       nullptr},
      {"a deleted folder whose parent reference names a file",
       [&](std::vector<uint8_t>& b) {
         const uint64_t name = attributeOffset("trash/sub", ntfs::kAttrFileName);
         // Same 6-byte parent field as above, now set to the record of kept.txt, which is a file.
         putLe(b, name + (b[name + 20] | (b[name + 21] << 8)), cleanListing().at("trash/kept.txt").Address, 6);
       },
       [](const Listing& l) {
         // Found as an orphan, with what it holds, instead of inside the file.
         EXPECT_TRUE(l.count("Found/sub/inner.bin"));
         // The folder is no longer under trash/, and kept.txt below is not turned into a folder to
         // take it.
         EXPECT_EQ(l.count("trash/sub"), 0u);
         ASSERT_TRUE(l.count("trash/kept.txt"));
         EXPECT_FALSE(l.at("trash/kept.txt").isDirectory());
       },
       nullptr},
  };
  // Taken before the loop so the clean listing is built once, outside any case.
  const Listing& clean = cleanListing();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps patches from piling up across cases.
    std::vector<uint8_t> bytes = cleanImage();
    c.patch(bytes);
    // The log is cleared just before the build, so `logged` can only match text from this case's
    // build.
    testutil::clearLog();
    Tree map = buildTree(bytes, paramsOf(bytes));
    // Checked before asserting the tree, so a missing tree still reports whether the contradiction
    // was logged.
    if (c.logged) {
      EXPECT_NE(testutil::logText().find(c.logged), std::string::npos) << c.logged;
    }
    ASSERT_TRUE(map);
    const Listing listing = walk(*map);
    c.check(listing);
    if (c.read) c.read(*map, listing);
    // What the patch did not touch comes back as before.
    ASSERT_TRUE(listing.count("frag/many.bin"));
    // The comparison is against the clean image rebuilt here, so both sides are read by the same
    // code.
    EXPECT_EQ(recovered(*map, listing.at("frag/many.bin")), recovered(*buildTree(cleanImage(), paramsOf(cleanImage())),
                                                                      clean.at("frag/many.bin")));
  }
}

// Zero MFT and $MFTMirr locations must give no tree. With runs recovered by `scannedRuns`, every
// clean path must come back with the same flags.
TEST(NtfsMap, TheMftRunlistComesFromTheScannedRecordsWhenTheBootSectorGivesNone) {
  const std::vector<uint8_t>& bytes = cleanImage();
  NTFS_FS_PARAMS params = paramsOf(bytes);
  params.mftLcn = 0;
  params.mftMirrLcn = 0;
  {
    // Cleared so the failed build's log starts empty.
    testutil::clearLog();
    Tree none = buildTree(bytes, params);
    EXPECT_FALSE(none);
  }
  Tree map = buildTree(bytes, params, scannedRuns(bytes));
  ASSERT_TRUE(map);
  const Listing listing = walk(*map);
  // Only paths of the clean listing are checked; extra entries pass unless they sit under "Found".
  for (const auto& [path, elem] : cleanListing()) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(listing.count(path));
    EXPECT_EQ(listing.at(path).Flags, elem.Flags);
  }
  // The $MFTMirr's copies of the first records are not records of their own.
  EXPECT_EQ(listing.count("Found"), 0u);
}

// Each case reads at an offset and length and must get exactly the bytes left in the file from
// that offset, capped by the length.
TEST(NtfsMap, ReadsStopAtTheEndOfTheFileAndPartialSectorsAreExact) {
  const std::vector<uint8_t>& bytes = cleanImage();
  Tree map = buildTree(bytes, paramsOf(bytes));
  const Listing listing = walk(*map);
  const std::string random = "docs/nested/A long file name with spaces, commas and more than one hundred characters in "
                             "it so that it needs every byte of room.data";
  const std::vector<uint8_t> whole = testutil::readFile(ntfstree::volume().expect() + "/" + random);
  const std::vector<uint8_t> small = testutil::readFile(ntfstree::volume().expect() + "/docs/linked.txt");
  const std::vector<uint8_t> packed = testutil::readFile(ntfstree::volume().expect() + "/packed/text.bin");
  const std::vector<uint8_t> holes = testutil::readFile(ntfstree::volume().expect() + "/holes.bin");
  struct Case {
    std::string path;
    const std::vector<uint8_t>* content;
    uint64_t offset;
    uint32_t length;
  };
  const Case cases[] = {
      {"docs/linked.txt", &small, 10, 100},        // resident, cut at the end
      {"docs/linked.txt", &small, small.size(), 5},  // at the end: nothing
      {random, &whole, 1000, 5000},                 // starts and ends inside sectors
      {random, &whole, 4096, 8192},                 // whole sectors
      {random, &whole, whole.size() - 7, 100},      // the last bytes
      {random, &whole, uint64_t{1} << 40, 100},     // far beyond
      {"packed/text.bin", &packed, 65000, 70000},   // across compression units
      {"holes.bin", &holes, 19990, 180100},         // from data through the hole into data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " @" + std::to_string(c.offset));
    std::vector<uint8_t> buffer(c.length, 0xEE);
    const int n = map->readElemData(listing.at(c.path), buffer.data(), c.length, c.offset);
    // For the case at size-7 with length 100 this gives 7. An offset at or past the end, such as 1
    // << 40, gives 0.
    const uint64_t expected = c.offset >= c.content->size() ? 0 : std::min<uint64_t>(c.length, c.content->size() - c.offset);
    // A count of 180100 still fits in int, so the cast keeps the value.
    ASSERT_EQ(n, static_cast<int>(expected));
    if (expected) {
      // Only the first `n` bytes are compared; the 0xEE fill past them is not checked.
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + n, c.content->begin() + static_cast<std::ptrdiff_t>(c.offset)));
    }
  }
}

TEST(NtfsMap, AFiveGibibyteSparseFileComesBackWithItsExactSizeAndBytes) {
  testutil::TempDir dir;
  const std::string image = dir.file("big.img");
  // 5 GiB plus 4 bytes, 5368709124, so "TAIL" sits across no round boundary.
  const uint64_t size = (uint64_t{5} << 30) + 4;
  testutil::writeText(dir.file("head"), "HEAD");
  testutil::writeText(dir.file("tail"), "TAIL");
  // A 16 MiB volume with 512-byte sectors and 4096-byte clusters; the 5 GiB file fits only because
  // its unwritten clusters are holes.
  ASSERT_EQ(testutil::run("truncate -s 16M '" + image + "' && mkntfs -F -Q -q -s 512 -c 4096 '" + image +
                          "' >/dev/null 2>&1"),
            0);
  // Tab-separated ntfs_build commands: create the file, put "HEAD" at 0 and "TAIL" at size - 4.
  const std::string commands = "create\t/big.bin\nput\t/big.bin\t" + dir.file("head") + "\t0\nput\t/big.bin\t" +
                               dir.file("tail") + "\t" + std::to_string(size - 4) + "\n";
  testutil::writeText(dir.file("commands"), commands);
  ASSERT_EQ(testutil::run("'" + ntfstree::volume().builder() + "' '" + image + "' <'" + dir.file("commands") + "'"), 0);

  const std::vector<uint8_t> bytes = testutil::readFile(image);
  Tree map = buildTree(bytes, paramsOf(bytes));
  const Listing listing = walk(*map);
  ASSERT_TRUE(listing.count("big.bin"));
  const tree::Elem& big = listing.at("big.bin");
  EXPECT_EQ(big.Size, size);

  // Checks every byte as it streams past instead of keeping 5 GiB; the
  // clusters that were never written come as holes, never as zeros.
  class CheckingRecoverer : public tree::Recoverer {
   public:
    // `position` advances over both data and holes; `declared` comes from `beginFile` and sets
    // where the tail is due.
    uint64_t position = 0, declared = 0, wrong = 0, holes = 0;
    void beginFile(RecoveryItem item, const std::vector<std::string>&) override { declared = item.Size; }
    void writeData(const void* data, uint32_t length) override {
      const auto* p = static_cast<const uint8_t*>(data);
      for (uint32_t i = 0; i < length; ++i, ++position) {
        uint8_t want = 0;
        // Positions 0-3 must be "HEAD", the last four "TAIL", and every other byte zero.
        if (position < 4) want = "HEAD"[position];
        else if (position >= declared - 4) want = "TAIL"[position - (declared - 4)];
        if (p[i] != want) ++wrong;
      }
    }
    void writeHole(uint64_t length) override {
      // A hole counts as wrong bytes when it covers any of the first four or reaches into the last
      // four.
      if (position < 4 || position + length > declared - 4) wrong += length;
      position += length;
      holes += length;
    }
    void endFile() override {}
  } sink;
  EXPECT_TRUE(map->recoverElem(sink, {}, big));
  EXPECT_EQ(sink.declared, size);
  EXPECT_EQ(sink.position, size);
  EXPECT_EQ(sink.wrong, 0u);
  // All but the few clusters that hold the ends.
  EXPECT_GT(sink.holes, size - (uint64_t{1} << 20));
  char tail[8] = {};
  // Eight bytes are asked for at size - 4, but the read stops at the end and returns 4.
  EXPECT_EQ(map->readElemData(big, tail, 8, size - 4), 4);
  EXPECT_EQ(std::string(tail, 4), "TAIL");
}

TEST(NtfsMap, UnreadableSectorsComeBackAsTheFillAndMarkTheirFiles) {
  const std::vector<uint8_t>& bytes = cleanImage();
  const std::vector<uint8_t> content = testutil::readFile(ntfstree::volume().expect() + "/frag/a.bin");
  // The file's second sector, found by its bytes (random data is unique).
  auto at = std::search(bytes.begin(), bytes.end(), content.begin() + 512, content.begin() + 1024);
  ASSERT_NE(at, bytes.end());
  // The sector number is the byte offset divided by 512.
  const uint64_t lba = static_cast<uint64_t>(at - bytes.begin()) / 512;
  // The faulty reader serves the image in 512-byte sectors, and `failSectors` makes that one
  // sector's reads fail.
  auto faulty = std::make_shared<dt::ReaderFaulty>(std::make_shared<dt::ReaderMemory>(bytes), 512);
  faulty->failSectors(lba);
  // The same sector is also given as a one-sector unreadable range.
  Tree map = tree::createNtfsMap(std::make_shared<Driver>(faulty, 512), paramsOf(bytes), {},
                                 {UnreadableRange{static_cast<uint32_t>(lba), 1}}, nullptr);
  ASSERT_TRUE(map);
  // Called before walking, so entries carry their flags such as HAS_UNREADABLE.
  tree::finishMap(*map, nullptr, false);
  const Listing listing = walk(*map);
  EXPECT_TRUE(listing.at("frag/a.bin").has(tree::Elem::HAS_UNREADABLE));
  // frag/b.bin shares no failed sector, so only a.bin is marked.
  EXPECT_FALSE(listing.at("frag/b.bin").has(tree::Elem::HAS_UNREADABLE));
  bool complete = true;
  const std::vector<uint8_t> back = recovered(*map, listing.at("frag/a.bin"), &complete);
  EXPECT_FALSE(complete);
  ASSERT_EQ(back.size(), content.size());
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + 512, content.begin()));
  // The middle sector comes back as the fill that `isUnreadable` knows, at full length, with exact
  // bytes on either side.
  EXPECT_TRUE(tree::isUnreadable(back.data() + 512, 512));
  EXPECT_TRUE(std::equal(back.begin() + 1024, back.end(), content.begin() + 1024));
}

// With totalSectors one below sectorsPerCluster (7 when a cluster is 8 sectors) no tree is built.
TEST(NtfsMap, AVolumeSmallerThanOneClusterHasNoTree) {
  NTFS_FS_PARAMS params = paramsOf(cleanImage());
  params.totalSectors = params.sectorsPerCluster - 1;
  EXPECT_FALSE(buildTree(cleanImage(), params));
}
