// The found-files tree: which folder a found file lands in, the name, time
// and flags it shows with, and the bytes it reads back from the Source.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "found/CbrMapImpl.h"
#include "found/FoundMapMaker.h"
#include "main/DataDirectory.h"
#include "main/Errors.h"
#include "storage/Driver.h"
#include "storage/ReaderFaulty.h"
#include "storage/ReaderMemory.h"
#include "support/Fakes.h"
#include "support/TestUtil.h"
#include "tree/Recoverer.h"
#include "tree/Unreadable.h"

namespace {

using tree::Elem;
using tree::Node;

// Builds a found file at a byte offset with a size; an empty type or name leaves that field unset,
// and a time is given as the raw bytes of the "time" attribute.
FoundFile found(uint64_t offset, uint64_t size, const std::string& type, const std::string& name = "",
                std::optional<std::string> timeBytes = std::nullopt) {
  FoundFile file;
  file.offset = offset;
  file.size = size;
  if (!type.empty()) file.setType(type);
  if (!name.empty()) file.setName(name);
  if (timeBytes) file.attributes.set("time", *timeBytes);
  return file;
}

// Little-endian bytes, least significant first, as the time attribute holds them.
std::string le32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// A parse failure fails the test, but whatever was parsed is still returned.
std::vector<tree::cbr::FolderRecord> records(const std::string& text) {
  std::vector<tree::cbr::FolderRecord> out;
  EXPECT_TRUE(tree::cbr::parseFolderRecords(text, out)) << text;
  return out;
}

// A Source that reads from the given bytes in memory.
DriverPtr memorySource(std::vector<uint8_t> bytes) {
  return std::make_shared<Driver>(std::make_shared<dt::ReaderMemory>(std::move(bytes)));
}

// Every entry below the root in tree order: folders end in "/", files carry
// their size, their time ("-" when unknown) and "E" when they touch an
// unreadable sector.
void listNode(tree::Map& map, uint64_t key, const std::string& prefix, std::vector<std::string>& out) {
  Node* node = map.getNode(key);
  // ASSERT here ends only this helper; the caller goes on with what was listed so far.
  ASSERT_NE(node, nullptr) << key;
  const std::vector<Elem> elems = node->Elems;
  for (const Elem& e : elems) {
    if (e.isDirectory()) {
      out.push_back(prefix + e.Name + "/");
      // A folder's Address is the key of its node, so the walk descends by key.
      listNode(map, e.Address, prefix + e.Name + "/", out);
    } else {
      out.push_back(prefix + e.Name + " " + std::to_string(e.Size) + " " +
                    (e.Time == tree::TIME_UNKNOWN ? std::string("-") : std::to_string(e.Time)) +
                    (e.has(Elem::HAS_UNREADABLE) ? " E" : ""));
    }
  }
}

// Starts at the found-files root, so neither the root nor the top node above it is listed.
std::vector<std::string> listing(tree::Map& map) {
  std::vector<std::string> out;
  listNode(map, tree::KEY_FOUND_FILES_ROOT, "", out);
  return out;
}

// Records are separated by blank lines; a record may list several types, as JPEG lists jpeg and
// mpo.
const char kThreeRecords[] =
    "Type: Pictures\nSubtype: JPEG\nFiles: jpeg mpo\n\n"
    "Type: Pictures\nSubtype: PNG\nFiles: png\n\n"
    "Type: Music\nSubtype: MP3\nFiles: mp3\n";

TEST(FoundTree, FoldersNamesAndTimesOfFoundFiles) {
  struct Case {
    const char* what;
    std::string directories;
    std::vector<FoundFile> files;
    std::vector<std::string> expected;
  };
  // A file without a name is named after its sector: 1048576/512 = 2048, 2048/512 = 4, and
  // 1536/512 and 2047/512 both give 3. Types in no record, zip here, go to Other, which comes last
  // in every case, even empty. Each record's folder is listed even with no files, and files keep
  // their given order. Pictures appears twice when Music lies between its records.
  const Case cases[] = {
      {"one folder per type, a sub-folder per record, the unlisted in Other",
       kThreeRecords,
       {found(1048576, 100, "jpeg"), found(5120, 7, "mpo", "Stereo"), found(2048, 9, "png"),
        found(4096, 11, "mp3", "Test Tone"), found(0, 30, "zip")},
       {"Pictures/", "Pictures/JPEG/", "Pictures/JPEG/2048.jpeg 100 -", "Pictures/JPEG/Stereo.mpo 7 -",
        "Pictures/PNG/", "Pictures/PNG/4.png 9 -", "Music/", "Music/MP3/", "Music/MP3/Test Tone.mp3 11 -", "Other/",
        "Other/0.zip 30 -"}},
      {"names lose blanks and tabs around them; nothing left means the sector",
       "Type: Pictures\nSubtype: JPEG\nFiles: jpeg\n",
       {found(512, 1, "jpeg", "  holiday "), found(1024, 1, "jpeg", "\tTab\t name\t"), found(1536, 1, "jpeg", " \t "),
        found(2047, 1, "jpeg")},
       {"Pictures/", "Pictures/JPEG/", "Pictures/JPEG/holiday.jpeg 1 -", "Pictures/JPEG/Tab\t name.jpeg 1 -",
        "Pictures/JPEG/3.jpeg 1 -", "Pictures/JPEG/3.jpeg 1 -", "Other/"}},
      {"a file without a type goes to Other with a name ending in a dot",
       kThreeRecords,
       {found(3584, 5, "", "notes"), found(4096, 5, "")},
       {"Pictures/", "Pictures/JPEG/", "Pictures/PNG/", "Music/", "Music/MP3/", "Other/", "Other/notes. 5 -",
        "Other/8. 5 -"}},
      {"a time is the 4-byte attribute; any other length is no time",
       "Type: Music\nSubtype: MP3\nFiles: mp3\n",
       {found(0, 1, "mp3", "a", le32(1300000000)), found(512, 1, "mp3", "b", std::string("\x01\x02\x03", 3)),
        found(1024, 1, "mp3", "c", le32(0))},
       {"Music/", "Music/MP3/", "Music/MP3/a.mp3 1 1300000000", "Music/MP3/b.mp3 1 -", "Music/MP3/c.mp3 1 0", "Other/"}},
      {"a type listed twice goes to the later record; the same type twice in a row shares a folder",
       "Type: Pictures\nSubtype: JPEG\nFiles: jpeg\n\nType: Pictures\nSubtype: Photos\nFiles:  png   jpeg \n\n"
       "Type: Music\nSubtype: MP3\nFiles: mp3\n\nType: Pictures\nSubtype: GIF\nFiles: gif\n",
       {found(0, 1, "jpeg"), found(512, 1, "png"), found(1024, 1, "gif")},
       {"Pictures/", "Pictures/JPEG/", "Pictures/Photos/", "Pictures/Photos/0.jpeg 1 -", "Pictures/Photos/1.png 1 -",
        "Music/", "Music/MP3/", "Pictures/", "Pictures/GIF/", "Pictures/GIF/2.gif 1 -", "Other/"}},
      // A record without a type folder would hang below nothing: its files would be out of reach.
      {"the types of a record without a Type go to Other",
       "Type:\nSubtype: Lost\nFiles: png\n\nType: Music\nSubtype: MP3\nFiles: mp3\n",
       {found(0, 1, "png"), found(512, 1, "mp3")},
       {"Music/", "Music/MP3/", "Music/MP3/1.mp3 1 -", "Other/", "Other/0.png 1 -"}},
      {"no records: everything in Other, in the order found",
       "",
       {found(1024, 2, "jpeg", "x"), found(512, 2, "jpeg", "x")},
       {"Other/", "Other/x.jpeg 2 -", "Other/x.jpeg 2 -"}},
  };
  // One 2 MiB Source serves every case; the furthest file, 100 bytes at 1 MiB, lies inside it.
  auto source = memorySource(std::vector<uint8_t>(2 << 20));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No unreadable ranges; the tree is read only after buildLinks.
    tree::cbr::MapImpl map(source, {}, c.files, records(c.directories));
    map.buildLinks();
    EXPECT_EQ(listing(map), c.expected);
  }
}

TEST(FoundTree, KeysParentsAndWhatTheTreeSaysOfItself) {
  auto source = memorySource(std::vector<uint8_t>(8192));
  tree::cbr::MapImpl map(source, {}, {found(1024, 10, "png")}, records(kThreeRecords));
  map.buildLinks();
  // KEY_TOP holds a single element leading to the found-files root.
  const Node* top = map.getNode(tree::KEY_TOP);
  ASSERT_EQ(top->count(), 1u);
  EXPECT_EQ(top->elem(0).Address, tree::KEY_FOUND_FILES_ROOT);
  const Node* root = map.getNode(tree::KEY_FOUND_FILES_ROOT);
  EXPECT_EQ(root->Parent, tree::KEY_TOP);
  ASSERT_EQ(root->count(), 3u);
  EXPECT_EQ(root->elem(0).Address, 0xFFFFFC17u);  // Pictures
  EXPECT_EQ(root->elem(1).Address, 0xFFFFFC18u);  // Music
  EXPECT_EQ(root->elem(2).Address, 3u);           // Other: one past the last record
  EXPECT_EQ(map.otherKey(), 3u);
  for (const Elem& folder : root->Elems) EXPECT_EQ(folder.linkKind(), Elem::GOOD);
  // Sub-folder keys are record indices: JPEG 0, PNG 1, MP3 2, which is why Other takes 3.
  EXPECT_EQ(map.getNode(1)->Parent, 0xFFFFFC17u);
  EXPECT_EQ(map.getNode(2)->Parent, 0xFFFFFC18u);
  const Elem& png = map.getNode(1)->elem(0);
  // The file's Address is its sector, 1024/512 = 2, which also names it "2.png"; it has no
  // directory index, so Index is NONE64, printed below as 2^64-1.
  EXPECT_EQ(png.Address, 2u);
  EXPECT_EQ(png.Index, tree::NONE64);
  EXPECT_EQ(png.linkKind(), Elem::GOOD);
  EXPECT_EQ(map.elemLba(png.Address), 0u);
  EXPECT_EQ(map.fsKind(), FsKind::Found);
  EXPECT_EQ(map.sourceDriver(), source.get());

  // Only sector errors tell found files apart; no deleted or system files here.
  std::vector<std::string> words;
  // Two status filters only, one for valid files and one for files with errors.
  for (const tree::StatusFilter& criterion : map.statusFilters()) words.push_back(criterion.word);
  EXPECT_EQ(words, (std::vector<std::string>{"valid", "errors"}));

  // The common Properties text, nothing of the file system's own; the debug log says so.
  testutil::clearLog();
  std::ostringstream info;
  // ElemRef{1, 0} is the first element of the node with key 1, the PNG sub-folder.
  map.nodeInformation(info, tree::ElemRef{1, 0});
  EXPECT_EQ(info.str().rfind("Name:\t\t2.png\nAddress:\t2\nIndex:\t\t18446744073709551615\nSize:\t\t10\n", 0), 0u)
      << info.str();
  // fsInformation writes into the same stream; only the log is checked for it.
  map.fsInformation(info);
  EXPECT_NE(testutil::logText().find("CbrMapImpl(257): ostreamInfo\n"), std::string::npos);
  EXPECT_NE(testutil::logText().find("CbrMapImpl(263): ostreamPartitionInfo\n"), std::string::npos);
}

// Type folder keys end at 0xFFFFFFFF: one more would wrap to sub-folder 0.
TEST(FoundTree, TypeFoldersBeyondTheLastKeyLeaveTheirFilesInOther) {
  std::string text;
  // 1003 records, each with its own type folder and one sub-folder.
  for (int k = 1; k <= 1003; ++k) text += "Type: T" + std::to_string(k) + "\nSubtype: S\nFiles: t" + std::to_string(k) + "\n";
  auto source = memorySource(std::vector<uint8_t>(4096));
  tree::cbr::MapImpl map(source, {}, {found(0, 1, "t1001"), found(512, 1, "t1002")}, records(text));
  map.buildLinks();
  const Node* root = map.getNode(tree::KEY_FOUND_FILES_ROOT);
  // Type folder keys count up from 0xFFFFFC17, so the folder at index 1000 takes 0xFFFFFFFF and
  // T1002 and T1003 get none: 1001 type folders plus Other.
  ASSERT_EQ(root->count(), 1002u);
  EXPECT_EQ(root->elem(1000).Address, 0xFFFFFFFFu);
  // The record at index 1000 still has its sub-folder under key 1000; t1002's record has no type
  // folder, so its file goes to Other.
  EXPECT_EQ(map.getNode(1000)->elem(0).Name, "0.t1001");
  EXPECT_EQ(map.getNode(map.otherKey())->elem(0).Name, "1.t1002");
}

// Each byte mixes its position with the position divided by 509. The i*31 term repeats every 512
// bytes while i/509 grows by 1 or 2, so the same place in consecutive sectors never holds the same
// byte, and a read from the wrong sector fails the comparison.
std::vector<uint8_t> patterned(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / 509);
  return bytes;
}

// Keeps what a map pushes into it, one file at a time.
class MemoryRecoverer : public tree::Recoverer {
 public:
  // Each beginFile opens a new item, path and empty data buffer; writeData appends to the most
  // recent one, so it must follow a beginFile.
  void beginFile(RecoveryItem item, const std::vector<std::string>& path) override {
    items.push_back(item);
    paths.push_back(path);
    data.emplace_back();
  }
  void writeData(const void* bytes, uint32_t length) override {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    data.back().insert(data.back().end(), p, p + length);
    // The lengths of all writes, across all files, show how the map split each copy.
    pieces.push_back(length);
  }
  void endFile() override { ++ended; }
  std::vector<RecoveryItem> items;
  std::vector<std::vector<std::string>> paths;
  std::vector<std::vector<uint8_t>> data;
  std::vector<uint32_t> pieces;
  int ended = 0;
};

// from+n must not pass the end of bytes.
std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t from, size_t n) {
  return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + n);
}

// The bytes the map writes in place of data it cannot read, to compare against.
std::vector<uint8_t> fill(size_t n) {
  std::vector<uint8_t> bytes(n);
  tree::fillUnreadable(bytes.data(), n);
  return bytes;
}

// The Source ends 300 bytes into a sector, as an image file may.
class FoundData : public ::testing::Test {
 protected:
  // 400 whole sectors and 300 bytes of a 401st.
  static constexpr uint64_t kSourceBytes = 400 * 512 + 300;
  std::vector<uint8_t> image = patterned(kSourceBytes);

  std::unique_ptr<tree::cbr::MapImpl> makeMap(const std::vector<FoundFile>& files, DriverPtr source = nullptr,
                                              std::vector<UnreadableRange> unreadable = {}) {
    // The default Source is the image in memory; the unreadable ranges go to the map itself, which
    // flags files by them.
    if (!source) source = memorySource(image);
    auto map = std::make_unique<tree::cbr::MapImpl>(source, std::move(unreadable), files, records(kThreeRecords));
    map->buildLinks();
    return map;
  }
  // With kThreeRecords, folder key 0 is JPEG, 1 is PNG and 2 is MP3.
  static Elem fileAt(tree::cbr::MapImpl& map, uint64_t folder, uint32_t index) {
    return map.getNode(folder)->elem(index);
  }
};

TEST_F(FoundData, ReadsAnyPartOfTheFileAndNothingPastItsEnd) {
  // The file starts at sector 3 and spans 5000 bytes: 9 whole sectors and 392 bytes of a tenth.
  const uint64_t start = 3 * 512;
  const uint64_t size = 5000;
  auto map = makeMap({found(start, size, "png")});
  const Elem png = fileAt(*map, 1, 0);
  struct Case {
    uint64_t offset;
    uint32_t length;
    int expected;
  };
  // At offset 4900 only 100 bytes remain; an offset at or past the size, or a zero length, reads
  // nothing and returns 0; 500+1100 crosses sector ends at 512, 1024 and 1536.
  const Case cases[] = {
      {0, 512, 512},       {0, 100, 100},   {700, 100, 100},  // within one sector
      {500, 1100, 1100},                                       // partial, whole and partial sectors
      {512, 1024, 1024},   {4900, 512, 100},                   // the last bytes only
      {1, 4999, 4999},     {5000, 10, 0},   {9999, 10, 0},    {0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
    // 16 extra 0xEE bytes past the request show any write beyond it.
    std::vector<uint8_t> buffer(c.length + 16, 0xEE);
    ASSERT_EQ(map->readElemData(png, buffer.data(), c.length, c.offset), c.expected);
    if (c.expected > 0) {
      EXPECT_EQ(slice(buffer, 0, c.expected), slice(image, start + c.offset, c.expected));
    }
    EXPECT_EQ(buffer[c.length], 0xEE);  // nothing beyond what was asked for
  }
}

TEST_F(FoundData, RecoveryCopiesTheSectorsInPiecesWithNameSizeAndTime) {
  // Longer than two pieces, and the last file ends in the Source's cut last sector.
  const uint64_t bigSize = 150000;
  // 397*512 leaves 3*512+300 = 1836 bytes up to the Source's end.
  const uint64_t lastStart = 397 * 512;
  const uint64_t lastSize = kSourceBytes - lastStart;
  // Big's name and time come from the found file, and its type becomes the extension.
  auto map = makeMap({found(512, bigSize, "jpeg", "Big", le32(1234567)), found(lastStart, lastSize, "mp3")});
  MemoryRecoverer sink;
  EXPECT_TRUE(map->recoverElem(sink, {"Pictures", "JPEG"}, fileAt(*map, 0, 0)));
  EXPECT_TRUE(map->recoverElem(sink, {"Music", "MP3"}, fileAt(*map, 2, 0)));
  ASSERT_EQ(sink.items.size(), 2u);
  EXPECT_EQ(sink.ended, 2);
  EXPECT_EQ(sink.items[0].Name, "Big.jpeg");
  EXPECT_EQ(sink.items[0].Size, bigSize);
  EXPECT_EQ(sink.items[0].Time, 1234567u);
  EXPECT_EQ(sink.paths[0], (std::vector<std::string>{"Pictures", "JPEG"}));
  EXPECT_EQ(sink.data[0], slice(image, 512, bigSize));
  EXPECT_EQ(sink.data[1], slice(image, lastStart, lastSize));
  // Recovery copies at most 65536 bytes a piece: 150000 = 65536 + 65536 + 18928, and the 1836-byte
  // last file fits in one piece.
  EXPECT_EQ(sink.pieces, (std::vector<uint32_t>{65536, 65536, 150000 - 2 * 65536, uint32_t(lastSize)}));

  std::vector<uint8_t> tail(400);
  // The file's last 400 bytes end inside the Source's partial last sector.
  ASSERT_EQ(map->readElemData(fileAt(*map, 2, 0), tail.data(), 400, lastSize - 400), 400);
  EXPECT_EQ(tail, slice(image, kSourceBytes - 400, 400));
}

TEST_F(FoundData, AnUnreadableSectorFillsItsPieceAndFlagsTheFile) {
  // ReaderFaulty wraps the image, fails reads of sector 11, and has its size cut to the image's
  // length.
  auto faulty = std::make_shared<dt::ReaderFaulty>(std::make_shared<dt::ReaderMemory>(image));
  faulty->setSize(kSourceBytes);
  faulty->failSectors(11);
  auto source = std::make_shared<Driver>(faulty);
  // A 1,000-byte file whose second sector is unreadable, and one beside it.
  auto map = makeMap({found(10 * 512, 1000, "jpeg"), found(12 * 512, 1000, "jpeg")}, source, {{11, 1}});
  const Elem bad = fileAt(*map, 0, 0);
  const Elem good = fileAt(*map, 0, 1);
  EXPECT_TRUE(bad.has(Elem::HAS_UNREADABLE));
  EXPECT_FALSE(good.has(Elem::HAS_UNREADABLE));

  MemoryRecoverer sink;
  testutil::clearLog();
  // Recovery of the flagged file returns false, though the file is still begun and written.
  EXPECT_FALSE(map->recoverElem(sink, {}, bad));
  EXPECT_TRUE(map->recoverElem(sink, {}, good));
  // The piece is read in one request, so the whole piece is filled.
  EXPECT_EQ(sink.data[0], fill(1000));
  EXPECT_EQ(sink.data[1], slice(image, 12 * 512, 1000));
  // The failed read leaves its line in the log.
  EXPECT_NE(testutil::logText().find("CbrMapImpl(148): 10 2\n"), std::string::npos);

  std::vector<uint8_t> buffer(1000);
  // The first 100 bytes lie wholly in sector 10 and read normally.
  EXPECT_EQ(map->readElemData(bad, buffer.data(), 100, 0), 100);
  EXPECT_EQ(slice(buffer, 0, 100), slice(image, 10 * 512, 100));
  // Any read touching sector 11 returns -5 rather than a short count, even one that starts in the
  // good sector.
  EXPECT_EQ(map->readElemData(bad, buffer.data(), 100, 600), -5);
  EXPECT_EQ(map->readElemData(bad, buffer.data(), 900, 100), -5);
}

// A size that reaches past the Source (a scan of a larger disk loaded here, a
// damaged saved scan) must not have recovery write what the size claims.
TEST_F(FoundData, AFileReachingPastTheSourceIsCopiedToItsEndAndMarked) {
  // 390*512 leaves 10*512+300 = 5420 bytes of Source after the file's start.
  const uint64_t start = 390 * 512;
  // A size of 2^62 runs far past the Source's end, a file at byte 2^40 starts beyond it, and a
  // zero-size file reaches nothing.
  auto map = makeMap({found(start, 1ull << 62, "png"), found(uint64_t{1} << 40, 10, "png"), found(0, 0, "png")});
  const Elem past = fileAt(*map, 1, 0);
  const Elem beyond = fileAt(*map, 1, 1);
  const Elem empty = fileAt(*map, 1, 2);
  // Both files that reach past the Source are flagged when the tree is built.
  EXPECT_TRUE(past.has(Elem::HAS_UNREADABLE));
  EXPECT_TRUE(beyond.has(Elem::HAS_UNREADABLE));
  EXPECT_FALSE(empty.has(Elem::HAS_UNREADABLE));

  MemoryRecoverer sink;
  EXPECT_FALSE(map->recoverElem(sink, {}, past));
  EXPECT_FALSE(map->recoverElem(sink, {}, beyond));
  EXPECT_TRUE(map->recoverElem(sink, {}, empty));
  // Recovery writes only what the Source holds, 5420 bytes, and returns false; the file starting
  // beyond it gets no data.
  EXPECT_EQ(sink.data[0], slice(image, start, kSourceBytes - start));
  EXPECT_TRUE(sink.data[1].empty());
  EXPECT_TRUE(sink.data[2].empty());
  // endFile runs for each file, failed or not.
  EXPECT_EQ(sink.ended, 3);

  std::vector<uint8_t> buffer(512);
  // 12 bytes remain before the Source's end, so a 512-byte read returns 12; at that end the read
  // returns -5, unlike the 0 at a file's own end.
  EXPECT_EQ(map->readElemData(past, buffer.data(), 512, kSourceBytes - start - 12), 12);
  EXPECT_EQ(map->readElemData(past, buffer.data(), 512, kSourceBytes - start), -5);
  EXPECT_EQ(map->readElemData(beyond, buffer.data(), 10, 0), -5);
}

TEST_F(FoundData, RecoveryStopsWhenTheUserCancels) {
  // 200000 bytes would take four pieces of 65536.
  auto map = makeMap({found(512, 200000, "jpeg")});
  fakes::RecordingProgress progress;
  // With cancelAfterChecks at 1, only the first piece is written before InterruptedException
  // leaves recoverElem.
  progress.cancelAfterChecks = 1;
  map->setInterfaceCallback(&progress);
  MemoryRecoverer sink;
  EXPECT_THROW(map->recoverElem(sink, {}, fileAt(*map, 0, 0)), InterruptedException);
  EXPECT_EQ(sink.pieces, std::vector<uint32_t>{65536});
}

TEST(FoundTreeMaker, BuiltFromTheShippedFoldersOrNotAtAll) {
  std::vector<FoundFile> files = {found(1024, 10, "jpeg", "IMG_0001"), found(4096, 10, "msi", "Setup"),
                                  found(8192, 10, "pdf")};
  // Sector 16 is known unreadable; the pdf at 8192 lies in it, so it is flagged and listed with E.
  ScanResults results;
  results.unreadable.setKnown({{16, 1}});
  const VolumeParams none;
  fakes::RecordingInterface ui;
  auto source = memorySource(std::vector<uint8_t>(16384));
  // The Found maker must be registered before buildMap can build this kind.
  tree::cbr::registerFoundMapMaker();

  // The data directory under the source tree holds the shipped folder records (cbr.directories)
  // that place the jpeg, msi and pdf files.
  setDataDirectory(TOLVEX_SOURCE_DIR "/data");
  tree::MapHandle map = tree::buildMap(FsKind::Found, source, none, results, false, ui, &files);
  ASSERT_NE(map, nullptr);
  // One progress title for the build, and the callback is not left attached to the map.
  EXPECT_EQ(ui.titles, std::vector<std::string>{"Building Tree"});
  EXPECT_FALSE(map->hasInterfaceCallback());
  std::vector<std::string> fileLines;
  for (const std::string& line : listing(*map))
    if (line.back() != '/') fileLines.push_back(line);
  // The pdf has no name, so it is named after its sector, 8192/512 = 16.
  EXPECT_EQ(fileLines, (std::vector<std::string>{"Pictures/JPEG/IMG_0001.jpeg 10 -",
                                              "Documents/Other Office/Setup.msi 10 -", "Documents/PDF/16.pdf 10 - E"}));

  // No list of found files, no tree.
  EXPECT_EQ(tree::buildMap(FsKind::Found, source, none, results, false, ui), nullptr);

  // The folders are installation data: without them the build is refused loudly.
  setDataDirectory(testutil::TempDir().path());
  // Clearing the log leaves only this build's lines for the check below.
  testutil::clearLog();
  try {
    tree::buildMap(FsKind::Found, source, none, results, false, ui, &files);
    ADD_FAILURE() << "built without cbr.directories";
  } catch (const InternalError& e) {
    // The thrown error carries just a short tag; the detail goes to the log, checked next.
    EXPECT_STREQ(e.what(), "CbrMapImpl(57)");
  }
  EXPECT_NE(testutil::logText().find("CbrMapImpl(56): "), std::string::npos);
  // Resets the data directory set above so later tests do not run against the temporary one.
  setDataDirectory("");
}

}  // namespace
