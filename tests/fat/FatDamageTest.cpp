// Damaged and hostile volumes, made by patching real images: the FAT copy
// analysis, loops and cross-links, chains out of the volume, garbage entries,
// directories only the scan still finds, and unreadable sectors.
#include <random>

#include "support/FatTestImage.h"
#include "fat/FatsAnalyzer.h"
#include "storage/ReaderFaulty.h"
#include "tree/Unreadable.h"

using namespace fattest;

namespace {

// Reads the source file that the image was built from, which is the expected content.
std::vector<uint8_t> sourceFile(const Volume& v, const std::string& rel) { return testutil::readFile(v.src() + "/" + rel); }

// Throws when the path is missing, so the failure names the path instead of dereferencing end().
const tree::Elem& entryAt(const Listing& listing, const std::string& path) {
  auto found = listing.find(path);
  if (found == listing.end()) throw std::runtime_error("not listed: " + path);
  return found->second.elem;
}

// Where the clean volume keeps things, read through the tree itself (the
// clean trees are checked against the source files elsewhere).
Listing cleanListing(const Volume& v) {
  // The tree of the unpatched image; tests use it to find where clusters and entries lie before
  // they patch.
  Tree map = buildTree(driverOver(v.bytes), v.params);
  return walk(*map);
}

}  // namespace

TEST(FatCopies, AnalysisChoosesTheIntactMirror) {
  const Volume& v = volume("fat16");
  const uint32_t first = static_cast<uint32_t>(entryAt(cleanListing(v), "many.bin").Address);
  // FAT16 entries are 2 bytes, so this is the FAT sector holding the file's first entry; for
  // example, cluster 300 gives 600 / 512 = sector 1.
  const uint32_t fatSector = first * 2 / 512;
  {
    Bitmap choice(v.params.sectorsPerFat);
    Driver driver(std::make_shared<MemoryReader>(v.bytes), 512);
    // On the intact image the analysis reports 0 and marks no FAT sector, one bit per sector of a
    // FAT.
    EXPECT_EQ(analyzeFatCopies(driver, v.params, nullptr, choice), 0u);
    EXPECT_EQ(choice.setCount(), 0u);
  }
  struct Case {
    const char* what;
    bool unreadable;  // else the sector holds bad-cluster marks
  };
  for (const Case& c : {Case{"bad-cluster marks", false}, Case{"unreadable sector", true}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = v.bytes;
    auto inner = std::make_shared<MemoryReader>(bytes);
    auto faulty = std::make_shared<dt::ReaderFaulty>(inner, 512);
    if (c.unreadable) {
      // Fails that sector of the first FAT copy, at fatLba + fatSector.
      faulty->failSectors(v.params.fatLba + fatSector);
    } else {
      // All 256 entries of that sector get FFF7h, the FAT16 bad-cluster mark, and the faulty
      // reader is rebuilt over the patched bytes.
      for (uint32_t i = 0; i < 256; ++i) setFatEntry(bytes, v, fatSector * 256 + i, 0xFFF7, true);
      faulty = std::make_shared<dt::ReaderFaulty>(std::make_shared<MemoryReader>(bytes), 512);
    }
    auto driver = std::make_shared<Driver>(faulty, 512);
    // Without analysis the chain is invalid, yet streaming still returns the source file. With
    // analysis, exactly the damaged sector is marked as taken from the other copy, and the chain
    // is valid.
    for (bool analyze : {false, true}) {
      SCOPED_TRACE(analyze);
      Tree map = buildTree(driver, v.params, analyze);
      EXPECT_EQ(map->fatDrive().fats().fatCopyChoice().setCount(), analyze ? 1u : 0u);
      EXPECT_EQ(map->fatDrive().fats().fatCopyChoice().test(fatSector), analyze);
      Listing listing = walk(*map);
      const tree::Elem& many = entryAt(listing, "many.bin");
      EXPECT_EQ(many.chainState(), analyze ? tree::Elem::CHAIN_VALID : tree::Elem::CHAIN_INVALID);
      EXPECT_EQ(streamAll(*map, many), sourceFile(v, "many.bin"));
    }
  }
}

namespace {

struct HostileCase {
  const char* what;
  const char* variant;
  // Each patch receives the clean listing so it can locate the entries and clusters it changes.
  std::function<void(std::vector<uint8_t>&, const Volume&, const Listing&)> patch;
  std::function<void(tree::FATMapImpl&, const Listing&, const Listing&)> check;  // (map, patched, clean)
};

// Points the entry listed at `path` in the clean volume to cluster cl.
void setEntryCluster(std::vector<uint8_t>& bytes, const Volume& v, const Listing& clean, const std::string& path, uint64_t cl) {
  const Listed& l = clean.at(path);
  // The entry is found through its parent's key and its index in the clean listing. The cluster's
  // low word goes to offset 26 and its high word to offset 20.
  const uint64_t at = entryOffset(bytes, v, l.parentKey, l.elem.Index);
  Array(bytes.data() + at, 32).setU16(26, static_cast<uint16_t>(cl));
  Array(bytes.data() + at, 32).setU16(20, static_cast<uint16_t>(cl >> 16));
}

std::vector<HostileCase> hostileCases() {
  return {
      {"directory listing itself", "fat12",
       [](auto& bytes, const Volume& v, const Listing& clean) {
         // Sub Folder now names Docs' own first cluster. Docs' files must still be listed, and the
         // walk must not reach the deep leaf through the false folder.
         setEntryCluster(bytes, v, clean, "Docs/Sub Folder", clean.at("Docs").elem.Address);
       },
       [](tree::FATMapImpl&, const Listing& patched, const Listing&) {
         EXPECT_TRUE(patched.count("Docs/README.TXT"));
         EXPECT_FALSE(patched.count("Docs/Sub Folder/Deep/leaf.txt"));
       }},
      {"directory pointing to an ancestor", "fat32",
       [](auto& bytes, const Volume& v, const Listing& clean) {
         // Deep now names its grandparent Docs, a cycle that the walk has to end.
         setEntryCluster(bytes, v, clean, "Docs/Sub Folder/Deep", clean.at("Docs").elem.Address);
       },
       [](tree::FATMapImpl&, const Listing& patched, const Listing&) {
         EXPECT_TRUE(patched.count("Docs/Sub Folder/two clusters.bin"));
       }},
      {"directory chain looping back", "fat12",
       [](auto& bytes, const Volume& v, const Listing& clean) {
         const uint32_t many = static_cast<uint32_t>(clean.at("Many").elem.Address);
         // The FAT entry of Many's second cluster is set back to Many's first cluster, giving a
         // two-cluster loop.
         setFatEntry(bytes, v, fatEntry(bytes, v, many), many);
       },
       [](tree::FATMapImpl&, const Listing& patched, const Listing& clean) {
         // What the two clusters hold is kept; the listing that could not be
         // read to its end is flagged (and, unconfirmed, also shows in "Found").
         size_t listed = 0;
         bool flagged = false;
         for (const auto& [path, l] : patched) {
           // Adding the bool counts the long-named entries that were read before the loop was met.
           listed += path.find("Long entry name number") != std::string::npos;
           flagged |= l.elem.Address == clean.at("Many").elem.Address && l.elem.has(tree::Elem::INVALID_DIRECTORY);
         }
         EXPECT_GT(listed, 0u);
         // Some entries are read but not all of them; the clean folder holds at least 40.
         EXPECT_LT(listed, 40u);
         EXPECT_TRUE(flagged);
       }},
      {"cross-linked chains", "fat16",
       [](auto& bytes, const Volume& v, const Listing& clean) {
         const uint32_t many = static_cast<uint32_t>(clean.at("many.bin").elem.Address);
         // many.bin's second cluster now continues into one.bin's first cluster. Only many.bin's
         // chain becomes invalid, because one.bin's chain is unchanged.
         setFatEntry(bytes, v, fatEntry(bytes, v, many), static_cast<uint32_t>(clean.at("one.bin").elem.Address));
       },
       [](tree::FATMapImpl&, const Listing& patched, const Listing&) {
         EXPECT_EQ(entryAt(patched, "many.bin").chainState(), tree::Elem::CHAIN_INVALID);
         EXPECT_EQ(entryAt(patched, "one.bin").chainState(), tree::Elem::CHAIN_VALID);
       }},
      {"chain past the volume", "fat32",
       [](auto& bytes, const Volume& v, const Listing& clean) {
         // The first cluster's successor is set 100 clusters past the volume's cluster count.
         setFatEntry(bytes, v, static_cast<uint32_t>(clean.at("many.bin").elem.Address), v.params.clusterCount() + 100);
       },
       [](tree::FATMapImpl& map, const Listing& patched, const Listing&) {
         const tree::Elem& many = entryAt(patched, "many.bin");
         EXPECT_EQ(many.chainState(), tree::Elem::CHAIN_INVALID);
         // The file was contiguous: both readers go on with the next clusters.
         const auto source = sourceFile(volume("fat32"), "many.bin");
         EXPECT_EQ(readAll(map, many, 4096), source);
         bool complete = false;
         EXPECT_EQ(streamAll(map, many, &complete), source);
         EXPECT_TRUE(complete);
       }},
      {"garbage entries", "fat16",
       [](auto& bytes, const Volume& v, const Listing& clean) {
         const uint64_t docs = clean.at("Docs").elem.Address;
         // The fixed seed makes the garbage the same on every run. Everything from entry 8 (offset
         // 256) to the end of Docs' first cluster is random.
         std::mt19937 random(7);
         for (uint64_t i = 8 * 32; i < v.clusterBytes; ++i) bytes[clusterOffset(v, docs) + i] = static_cast<uint8_t>(random());
         // Plausible entries with impossible clusters and sizes.
         for (uint32_t k = 0; k < 3; ++k) {
           Array e(bytes.data() + clusterOffset(v, docs) + (8 + k) * 32, 32);
           e.copyFrom(0, "HOSTILE BIN", 11);
           e.setU8(11, k == 0 ? 0x10 : 0x20);
           for (uint32_t at = 12; at < 22; ++at) e.setU8(at, 0);  // creation and access times unset
           e.setU16(22, 0);
           e.setU16(24, (31 << 9) | (1 << 5) | 1);
           e.setU16(26, k == 2 ? 3 : 0xFFF0);
           e.setU32(28, k == 2 ? 0xFFFFFFF0u : 100);
         }
       },
       [](tree::FATMapImpl& map, const Listing& patched, const Listing&) {
         // The entry whose size exceeds the volume stays listed, as invalid;
         // those with impossible clusters are dropped.
         ASSERT_EQ(patched.count("Docs/HOSTILE.BIN"), 1u);
         const Listed& hostile = patched.at("Docs/HOSTILE.BIN");
         EXPECT_EQ(hostile.elem.Size, 0xFFFFFFF0u);
         EXPECT_EQ(hostile.elem.Address, 3u);
         EXPECT_EQ(statusText(map, hostile), "Invalid FAT");
         // Apart from the hostile file, no listed directory has an invalid first cluster and no
         // file is larger than the data area.
         for (const auto& [path, l] : patched) {
           if (l.elem.isPseudo()) continue;
           if (l.elem.isDirectory()) {
             EXPECT_TRUE(map.fatDrive().isValidCluster(l.elem.Address)) << path;
           } else if (path != "Docs/HOSTILE.BIN") {
             EXPECT_LE(l.elem.Size, map.fatDrive().dataBytes()) << path;
           }
         }
         // Read back, it never runs past the data area.
         EXPECT_EQ(streamAll(map, hostile.elem).size(), map.fatDrive().dataBytes());
       }},
  };
}

}  // namespace

// Whatever the patch, the tree is built, its walk ends, and what the patch did
// not touch still reads back intact.
TEST(FatHostile, TreeIsBuiltAndUntouchedFilesStayIntact) {
  // Each case patches its own copy of the variant's bytes, so the cached volume stays clean for
  // the next case.
  for (const HostileCase& c : hostileCases()) {
    SCOPED_TRACE(c.what);
    const Volume& v = volume(c.variant);
    const Listing clean = cleanListing(v);
    std::vector<uint8_t> bytes = v.bytes;
    c.patch(bytes, v, clean);
    Tree map = buildTree(driverOver(bytes), v.params);
    const Listing patched = walk(*map);
    c.check(*map, patched, clean);
    for (const char* untouched : {"one.bin", "hello.txt", "Docs/README.TXT"}) {
      SCOPED_TRACE(untouched);
      // A file the patch made unreachable is skipped; a file that is listed must read back
      // exactly.
      if (!patched.count(untouched)) continue;
      EXPECT_EQ(readAll(*map, entryAt(patched, untouched), 1000), sourceFile(v, untouched));
    }
  }
}

// A folder whose entry in its parent was destroyed is found again through the
// directory runs of the scan and lands in "Found", with its subfolders.
TEST(FatFound, LostFolderIsAddedFromTheScannedDirectoryRuns) {
  const Volume& v = volume("fat16");
  const Listing clean = cleanListing(v);
  const Listed& docs = clean.at("Docs");
  std::vector<uint8_t> bytes = v.bytes;
  // Zeroing the cluster's low word cuts Docs off from its parent; on FAT16 the high word is
  // already 0.
  Array(bytes.data() + entryOffset(bytes, v, docs.parentKey, docs.elem.Index), 32).setU16(26, 0);
  const Lba lba = v.params.get_cluster_LBA(static_cast<uint32_t>(docs.elem.Address));
  const uint32_t dot = static_cast<uint32_t>(docs.elem.Address);
  struct Case {
    const char* what;
    DirectoryRun run;
    bool found;
  };
  const Case cases[] = {
      {"first sector where its dot says", DirectoryRun{lba, 2, true, false, dot, 0, 0}, true},
      {"run starting before the data area", DirectoryRun{v.params.dataClusterLba - 3, static_cast<uint32_t>(lba - v.params.dataClusterLba + 7), false, false, 0, 0, 0}, true},
      {"first sector elsewhere than its dot", DirectoryRun{lba, 2, true, false, dot + 1, 0, 0}, false},
      {"not on a cluster boundary", DirectoryRun{lba + 1, 2, false, false, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same patched bytes are used in each case; only the single scanned run differs.
    Tree map = buildTree(driverOver(bytes), v.params, false, {c.run});
    const Listing listing = walk(*map);
    // The recovered folder is named after the cluster that its dot entry gives.
    const std::string folder = "Found/Found." + std::to_string(dot) + "/";
    // In every case Docs is gone from its old place in the tree.
    EXPECT_FALSE(listing.count("Docs/README.TXT"));
    ASSERT_EQ(listing.count(folder + "README.TXT"), c.found ? 1u : 0u);
    if (!c.found) continue;
    EXPECT_EQ(readAll(*map, entryAt(listing, folder + "README.TXT"), 1000), sourceFile(v, "Docs/README.TXT"));
    EXPECT_EQ(readAll(*map, entryAt(listing, folder + "Sub Folder/Deep/leaf.txt"), 1000),
              sourceFile(v, "Docs/Sub Folder/Deep/leaf.txt"));
  }
}

TEST(FatUnreadable, UnreadableClusterIsFlaggedAndFilled) {
  const Volume& v = volume("fat12");
  const uint64_t first = entryAt(cleanListing(v), "many.bin").Address;
  // Cluster first + 1 is many.bin's second cluster, at dataClusterLba + (cluster - 2). This takes
  // one sector per cluster; for example, first = 10 gives dataClusterLba + 9.
  const uint32_t badLba = v.params.dataClusterLba + static_cast<uint32_t>(first + 1 - 2);  // the second cluster
  auto faulty = std::make_shared<dt::ReaderFaulty>(std::make_shared<MemoryReader>(v.bytes), 512);
  faulty->failSectors(badLba);
  // The failed sector is also passed to the tree as a known unreadable range.
  Tree map = buildTree(std::make_shared<Driver>(faulty, 512), v.params, false, {}, {UnreadableRange{badLba, 1}});
  const Listing listing = walk(*map);
  const tree::Elem& many = entryAt(listing, "many.bin");
  EXPECT_TRUE(many.has(tree::Elem::HAS_UNREADABLE));
  EXPECT_FALSE(entryAt(listing, "one.bin").has(tree::Elem::HAS_UNREADABLE));

  std::vector<uint8_t> expected = sourceFile(v, "many.bin");
  // The expected content has bytes 512-1023, the failed cluster, replaced by the fill pattern.
  tree::fillUnreadable(expected.data() + 512, 512);
  // A sink with the recovery calls: one file, its pieces, its end.
  struct Item {
    std::string Name;
    uint64_t Size;
    uint32_t Time;
  };
  struct Sink {
    std::vector<std::string> calls;
    std::vector<uint8_t> data;
    void beginFile(const Item& item, const std::vector<std::string>& path) {
      calls.push_back("begin " + path.at(0) + "/" + item.Name + " " + std::to_string(item.Size));
    }
    void writeData(const uint8_t* bytes, uint32_t length) { data.insert(data.end(), bytes, bytes + length); }
    void endFile() { calls.push_back("end"); }
  } sink;
  testutil::clearLog();
  // Recovery reports false because of the unreadable part, but it still begins and ends the file
  // and writes every byte.
  EXPECT_FALSE((map->recoverInto<Sink, Item>(sink, {"dir"}, many)));
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"begin dir/many.bin " + std::to_string(expected.size()), "end"}));
  EXPECT_EQ(sink.data, expected);
  // The log names the unreadable cluster number.
  EXPECT_NE(testutil::logText().find("FATMapImpl(105): " + std::to_string(first + 1) + "\n"), std::string::npos);

  std::vector<uint8_t> buffer(100);
  EXPECT_EQ(map->readElemData(many, buffer.data(), 100, 0), 100);
  // Offset 600 falls inside the failed bytes 512-1023, so the read returns -5.
  EXPECT_EQ(map->readElemData(many, buffer.data(), 100, 600), -5);
  EXPECT_EQ(map->readElemData(many, buffer.data(), 100, many.Size - 10), 10);  // only the file's own bytes
  // At the file's end nothing is left to read, so the result is 0.
  EXPECT_EQ(map->readElemData(many, buffer.data(), 100, many.Size), 0);
}
