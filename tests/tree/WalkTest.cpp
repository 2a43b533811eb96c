/*
 * Tests walks over an in-memory fake file map: iterator moves, status texts and the filter table,
 * the directory report, ticking by mask or by entry, the hide filter, and walks over cross-linked
 * and very deep directory chains. Each test builds a FakeMap from a map of directory key to its
 * parent key and entries. It then drives an iterator from createIterator or one of the parsers:
 * ParserReport, ParserSelect, ParserFilter or ParserInformation. Small helpers find an entry by
 * name so assertions can read its flags. CancellingUi throws InterruptedException at a chosen
 * progress check, which lets the tests exercise cancellation.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "FakeMap.h"
#include "main/Text.h"
#include "tree/MapIterator.h"
#include "tree/Parser.h"

using namespace faketree;
using tree::ElemRef;
using tree::KEY_TOP;

namespace {

// Key of the root directory node in every map built here; the root's Dir names KEY_TOP as its
// parent.
constexpr uint64_t kRoot = 100;
// Entry 0 of the KEY_TOP node, used as the root's own entry: selecting it walks the whole tree,
// and its SELECTED flag shows whether anything below is ticked.
const ElemRef kRootEntry{KEY_TOP, 0};

// root: notes.txt(10), Docs{README.TXT(20), secret.txt(5), Deep{deep.txt(1)}}, Empty{}, x.bin(3)
std::unique_ptr<FakeMap> sampleMap(FsKind kind = FsKind::NTFS) {
  // Each Dir pairs a parent key with its entries, given as key, name, directory flag and size; the
  // files sum to 10 + 20 + 5 + 1 + 3 = 39 bytes.
  std::map<uint64_t, Dir> dirs{
      {kRoot, {KEY_TOP, {{1, "notes.txt", false, 10}, {2, "Docs", true}, {5, "Empty", true}, {77, "x.bin", false, 3}}}},
      {2, {kRoot, {{3, "README.TXT", false, 20}, {4, "secret.txt", false, 5}, {6, "Deep", true}}}},
      {5, {kRoot, {}}},
      {6, {2, {{7, "deep.txt", false, 1}}}},
  };
  // kind picks the filesystem rules, which the status table shows differ between NTFS and FAT.
  auto map = std::make_unique<FakeMap>(kRoot, dirs, std::map<uint64_t, Record>{}, false, kind);
  // The walking tests call buildLinks on every map before iterating or parsing it.
  map->buildLinks();
  return map;
}

// Scans the node's entries in order and returns the first exact name match. When nothing matches
// it records a gtest failure and still returns index 0, so the test carries on.
ElemRef refOf(tree::Map& map, uint64_t key, const std::string& name) {
  const Node* node = map.getNode(key);
  for (uint32_t i = 0; i < node->count(); ++i)
    if (node->Elems[i].Name == name) return ElemRef{key, i};
  ADD_FAILURE() << "no entry " << name;
  return ElemRef{key, 0};
}

// Returns a reference into the node's own entry list, so set() calls on it change the map the
// parsers read.
Elem& entry(tree::Map& map, uint64_t key, const std::string& name) {
  const ElemRef ref = refOf(map, key, name);
  return map.getNode(key)->Elems[ref.index];
}

// An entry counts as ticked when its SELECTED flag is set.
bool ticked(tree::Map& map, uint64_t key, const std::string& name) {
  return entry(map, key, name).has(Elem::SELECTED);
}

// A user interface whose progress windows cancel at the n-th check().
class CancellingUi : public FrTreeInterface {
 public:
  // The check counter lives on the UI rather than on each box, so checks from every progress
  // window created by one run add up.
  explicit CancellingUi(int cancelAt) : cancelAt_(cancelAt) {}
  int message(bool, const std::string&, bool, const char*) override { return 0; }
  std::shared_ptr<ProgressBoxIC> createProgress(const std::string& title) override {
    titles.push_back(title);
    return std::make_shared<Box>(*this);
  }
  std::vector<std::string> titles;
  std::vector<std::string> texts;

 private:
  struct Box : ProgressBoxIC {
    explicit Box(CancellingUi& ui) : ui(ui) {}
    void check() override {
      // Pre-increment makes the first call count 1. Equality means only the n-th call throws;
      // later checks pass.
      if (++ui.checks == ui.cancelAt_) throw InterruptedException();
    }
    void setText(uint64_t kind, const std::string& text) override {
      // Records each text as "kind:text" for tests that inspect what was shown.
      ui.texts.push_back(std::to_string(kind) + ":" + text);
    }
    CancellingUi& ui;
  };
  int cancelAt_;
  int checks = 0;
};

}  // namespace

// Docs holds README.TXT, secret.txt and Deep; hiding secret.txt leaves two children for the
// iterator to visit.
TEST(TreeIterator, MovesSkipHiddenEntriesAndUnconfirmedDirectories) {
  auto map = sampleMap();
  entry(*map, 2, "secret.txt").set(Elem::VISIBLE, false);
  tree::IteratorHandle it = tree::createIterator(*map, refOf(*map, kRoot, "Docs"), true, false);
  ASSERT_TRUE(it->toFirstChild());
  EXPECT_EQ(it->name(), "Deep");
  EXPECT_TRUE(it->next());
  EXPECT_EQ(it->name(), "README.TXT");
  EXPECT_FALSE(it->hasNext());
  // At the last visible entry next() returns false and leaves the iterator where it stood.
  EXPECT_FALSE(it->next());  // secret.txt is hidden
  EXPECT_EQ(it->name(), "README.TXT");
  EXPECT_TRUE(it->previous());
  EXPECT_EQ(it->name(), "Deep");
  ASSERT_TRUE(it->hasParent());
  ASSERT_TRUE(it->toParent());
  EXPECT_EQ(it->name(), "Docs");

  // With the last argument true only directory entries are visited. Starting at index 0
  // (notes.txt), the iterator stands on the first directory, Docs.
  tree::IteratorHandle dirsOnly = tree::createIterator(*map, ElemRef{kRoot, 0}, false, true);
  EXPECT_EQ(dirsOnly->name(), "Docs");
  EXPECT_TRUE(dirsOnly->next());
  EXPECT_EQ(dirsOnly->name(), "Empty");
  EXPECT_FALSE(dirsOnly->next());

  // A directory only listed, never confirmed, cannot be entered even though its node exists.
  entry(*map, kRoot, "Docs").setLinkKind(Elem::TO);
  // Docs's node still exists, but link kind TO makes the iterator refuse to enter it, and a failed
  // move keeps the position.
  tree::IteratorHandle docs = tree::createIterator(*map, refOf(*map, kRoot, "Docs"), false, false);
  EXPECT_FALSE(docs->hasChild());
  EXPECT_FALSE(docs->toFirstChild());
  EXPECT_EQ(docs->name(), "Docs");
}

// Each case sets the filesystem kind, extra flags, link kind and chain state of a single entry. It
// then checks passesFilter against the mask and the status code and text. The FAT rows show the
// chain state, not the link kind, driving the result there.
TEST(TreeIterator, StatusAndFilterTable) {
  struct Case {
    FsKind kind;
    uint16_t flags;
    int link;
    int chain;
    int filter;
    bool passes;
    int status;
    const char* text;
  };
  const FsKind FAT = FsKind::FAT, NTFS = FsKind::NTFS;
  const Case cases[] = {
      {NTFS, 0, Elem::GOOD, 0, 0, true, 0, "Valid"},
      {NTFS, 0, Elem::FROM, 0, 0, true, 1, "Found"},
      {NTFS, 0, Elem::TO, 0, 0, true, 2, "Invalid"},
      {NTFS, 0, 3, 0, 0, true, 2, ""},
      {NTFS, 0, Elem::GOOD, 0, 0x800, false, 0, "Valid"},
      {NTFS, 0, Elem::FROM, 0, 0x1000, false, 1, "Found"},
      {NTFS, 0, Elem::TO, 0, 0x80, false, 2, "Invalid"},
      {NTFS, 0, Elem::FROM, 0, 0x200, false, 1, "Found"},
      {NTFS, 0, Elem::FROM, 0, 0x400, true, 1, "Found"},
      {NTFS, Elem::DELETED, Elem::GOOD, 0, 0x8, false, 0, "Valid"},
      {NTFS, 0, Elem::GOOD, 0, 0x10, false, 0, "Valid"},
      {NTFS, Elem::HAS_UNREADABLE, Elem::GOOD, 0, 0x2, false, 0, "Valid"},
      {NTFS, 0, Elem::GOOD, 0, 0x4, false, 0, "Valid"},
      {NTFS, Elem::SYSTEM, Elem::GOOD, 0, 0x20, false, 0, "Valid"},
      {NTFS, 0, Elem::GOOD, 0, 0x40, false, 0, "Valid"},
      {NTFS, Elem::DIRECTORY, Elem::TO, 0, 0x1FFE, true, 2, "Invalid"},
      {FAT, 0, Elem::TO, 0, 0x800, true, 0, "Valid FAT"},  // the GOOD bit has no meaning on FAT
      {FAT, 0, Elem::TO, 0, 0x80, false, 0, "Valid FAT"},
      {FAT, 0, Elem::TO, 1, 0x80, true, 2, "Invalid FAT"},
      {FAT, 0, Elem::TO, 1, 0x200, false, 2, "Invalid FAT"},
      {FAT, Elem::DELETED, Elem::TO, 1, 0x200, true, 2, "Poor FAT"},
      {FAT, Elem::DELETED, Elem::TO, 0, 0x100, false, 1, "Possible FAT"},
      {FAT, Elem::DELETED, Elem::TO, 0, 0x8, false, 1, "Possible FAT"},
      {FAT, 0, Elem::TO, 2, 0, true, 2, ""},
      {FAT, Elem::DIRECTORY, Elem::GOOD, 1, 0x1FFE, true, 0, "Valid"},
  };
  // Each case gets a fresh one-entry map, so flags from one row never carry into the next.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    FakeMap map(kRoot, {{kRoot, {KEY_TOP, {{1, "f"}}}}}, {}, false, c.kind);
    Elem& e = map.getNode(kRoot)->Elems[0];
    // VISIBLE is always added so the iterator can stand on the entry; the row's flags come on top
    // of it.
    e.Flags = uint16_t(Elem::VISIBLE | c.flags);
    e.setLinkKind(c.link);
    e.setChainState(c.chain);
    tree::IteratorHandle it = tree::createIterator(map, ElemRef{kRoot, 0}, false, false);
    std::string text = "unchanged";
    EXPECT_EQ(it->passesFilter(c.filter), c.passes) << "case " << i;
    // Passing true asks status to write its text; the link kind 3 row and the chain state 2 row
    // expect an empty text.
    EXPECT_EQ(it->status(text, true), c.status) << "case " << i;
    EXPECT_EQ(text, c.text) << "case " << i;
    std::string untouched = "unchanged";
    // With false, status must leave the text argument exactly as passed.
    it->status(untouched, false);
    EXPECT_EQ(untouched, "unchanged");
  }
}

TEST(TreeReport, StructuralListing) {
  // One file of 10 bytes and one empty folder give the one-line totals in both the folder section
  // and the grand total.
  FakeMap map(kRoot, {{kRoot, {KEY_TOP, {{1, "f.txt", false, 10}, {5, "Empty", true}}}}, {5, {kRoot, {}}}});
  map.buildLinks();
  std::ostringstream out;
  // false selects the plain listing with a time column; nullptr runs without a user interface.
  tree::ParserReport(map, out, false, nullptr).run();
  // The expected time column is formatted through the same helper, so the test holds whatever
  // formatTimeOrInvalid(1000) returns.
  const std::string time = formatTimeOrInvalid(1000);
  EXPECT_EQ(out.str(), "\nDirectory of /\n\n"
                       "Empty                                 <DIR> " + time + "\n"
                       "f.txt                                    10 " + time + "\n"
                       "\t10 - 1 file(s) 1 folder(s)\n"
                       "\n================ Total ================\n"
                       "\t10 - 1 file(s) 1 folder(s)\n");
}

// With address mode on, the time column gives way to numbers and status words. The expected
// strings pin the spacing after 31- and 32-character names.
TEST(TreeReport, NestedListingAddressModeAndNameWidths) {
  const std::string name31(31, 'n'), name32(32, 'm');
  // The deleted file shows as "Invalid Deleted: Invalid" and the unreadable one as "Invalid SE".
  // Sub's total of 2 adds to the root's 1 for a grand total of 3.
  FakeMap map(kRoot, {{kRoot, {KEY_TOP, {{2, "Sub", true}, {77, name31, false, 1, Elem::DELETED}}}},
                      {2, {kRoot, {{9, name32, false, 2, Elem::HAS_UNREADABLE}}}}});
  map.buildLinks();
  std::ostringstream out;
  tree::ParserReport(map, out, true, nullptr).run();
  EXPECT_EQ(out.str(), "\nDirectory of /\n\n"
                       "Sub                                   <DIR>          2 /         16 Valid\n" +
                           name31 + "           1         77 /    Invalid Deleted: Invalid\n"
                       "\t1 - 1 file(s) 1 folder(s)\n"
                       "\nDirectory of /Sub\n\n" +
                           name32 + "          2          9 /         72 Invalid SE\n"
                       "\t2 - 1 file(s) 0 folder(s)\n"
                       "\n================ Total ================\n"
                       "\t3 - 2 file(s) 1 folder(s)\n");
}

TEST(TreeReport, CancelLeavesInterruptedLineThenTotal) {
  auto map = sampleMap();
  // The first check covers the root and the second, Docs, throws, so only root entries are
  // counted: notes.txt 10 + x.bin 3 = 13 bytes, with Docs and Empty as 2 folders.
  CancellingUi ui(2);  // the second directory (Docs) is cancelled
  std::ostringstream out;
  tree::ParserReport(*map, out, false, &ui).run();
  const std::string text = out.str();
  EXPECT_EQ(ui.titles, std::vector<std::string>{"Creating Report"});
  EXPECT_NE(text.find("Directory of /\n"), std::string::npos);
  EXPECT_EQ(text.find("Directory of /Docs"), std::string::npos);
  // Only the root's own entries were counted.
  EXPECT_NE(text.find("\n\n*** Interrupted ***\n\n================ Total ================\n\t13 - 2 file(s) 2 folder(s)\n"),
            std::string::npos)
      << text;
  // After a cancelled run the report no longer leaves an interface callback on the map.
  EXPECT_FALSE(map->hasInterfaceCallback());
}

// The mask matches without regard to case: "*.txt" ticks README.TXT, and "readme.*" later unticks
// it.
TEST(TreeSelect, ByMaskTicksMatchingVisibleFilesAndTheirFolders) {
  auto map = sampleMap();
  entry(*map, 2, "secret.txt").set(Elem::VISIBLE, false);
  // Hidden secret.txt is skipped even though it matches. Folders get ticked only when something
  // below them is ticked, so Empty stays clear.
  tree::ParserSelect select(*map, "*.txt");
  EXPECT_TRUE(select.select(kRootEntry, true, nullptr));
  EXPECT_TRUE(ticked(*map, kRoot, "notes.txt"));
  EXPECT_TRUE(ticked(*map, 2, "README.TXT"));
  EXPECT_TRUE(ticked(*map, 6, "deep.txt"));
  EXPECT_FALSE(ticked(*map, 2, "secret.txt"));
  EXPECT_FALSE(ticked(*map, kRoot, "x.bin"));
  EXPECT_TRUE(ticked(*map, kRoot, "Docs"));
  EXPECT_TRUE(ticked(*map, 2, "Deep"));
  EXPECT_FALSE(ticked(*map, kRoot, "Empty"));
  EXPECT_TRUE(map->getNode(KEY_TOP)->Elems[0].has(Elem::SELECTED));

  // counts[1] reflects the ticked set: notes.txt 10 + README.TXT 20 + deep.txt 1 = 31 bytes in 3
  // files, with folders Docs and Deep.
  tree::ParseCountsPair counts{};
  tree::ParserInformation(*map).run(counts, true, nullptr);
  EXPECT_EQ(counts[1].files, 3u);
  EXPECT_EQ(counts[1].bytes, 31u);
  EXPECT_EQ(counts[1].folders, 2u);

  // Unticking by mask leaves the other files and keeps folders consistent.
  tree::ParserSelect(*map, "readme.*").select(kRootEntry, false, nullptr);
  EXPECT_FALSE(ticked(*map, 2, "README.TXT"));
  EXPECT_TRUE(ticked(*map, kRoot, "Docs"));
  // Once deep.txt is unticked, nothing is left under Deep or Docs, so both lose their tick while
  // the root keeps it for notes.txt.
  tree::ParserSelect(*map, "deep.txt").select(kRootEntry, false, nullptr);
  EXPECT_FALSE(ticked(*map, kRoot, "Docs"));
  EXPECT_FALSE(ticked(*map, 2, "Deep"));
  EXPECT_TRUE(map->getNode(KEY_TOP)->Elems[0].has(Elem::SELECTED));  // notes.txt still ticked
}

TEST(TreeSelect, OneFileTicksAndUnticksItsAncestors) {
  auto map = sampleMap();
  // With an empty mask, select acts on the given entry itself and on what lies under it.
  tree::ParserSelect select(*map, "");
  // Ticking one file ticks every folder up to the root entry.
  EXPECT_TRUE(select.select(refOf(*map, 6, "deep.txt"), true, nullptr));
  EXPECT_TRUE(ticked(*map, 2, "Deep"));
  EXPECT_TRUE(ticked(*map, kRoot, "Docs"));
  EXPECT_TRUE(map->getNode(KEY_TOP)->Elems[0].has(Elem::SELECTED));

  select.select(refOf(*map, 2, "README.TXT"), true, nullptr);
  // select returns false here, when unticking, and below, when a folder has nothing to tick.
  EXPECT_FALSE(select.select(refOf(*map, 6, "deep.txt"), false, nullptr));
  EXPECT_FALSE(ticked(*map, 2, "Deep"));
  // Unticking a file clears an ancestor only when no other ticked entry remains under it.
  EXPECT_TRUE(ticked(*map, kRoot, "Docs"));  // README.TXT is still ticked there
  select.select(refOf(*map, 2, "README.TXT"), false, nullptr);
  EXPECT_FALSE(ticked(*map, kRoot, "Docs"));
  EXPECT_FALSE(map->getNode(KEY_TOP)->Elems[0].has(Elem::SELECTED));

  // Ticking a folder ticks what is below it.
  EXPECT_TRUE(select.select(refOf(*map, kRoot, "Docs"), true, nullptr));
  EXPECT_TRUE(ticked(*map, 6, "deep.txt"));
  EXPECT_TRUE(ticked(*map, 2, "secret.txt"));
  EXPECT_FALSE(select.select(refOf(*map, kRoot, "Empty"), true, nullptr));  // nothing to tick
}

// D1 holds a deleted and a live file. D2 holds only D3, which holds only a deleted file, so hiding
// deleted entries leaves D3 and then D2 empty.
TEST(TreeFilter, HidesUnticksAndCollapses) {
  std::map<uint64_t, Dir> dirs{
      {kRoot, {KEY_TOP, {{1, "keep.txt", false, 4}, {2, "D1", true}, {3, "D2", true}}}},
      {2, {kRoot, {{21, "del.txt", false, 1, Elem::DELETED}, {22, "ok.txt", false, 2}}}},
      {3, {kRoot, {{4, "D3", true}}}},
      {4, {3, {{41, "gone.txt", false, 8, Elem::DELETED}}}},
  };
  FakeMap map(kRoot, dirs);
  map.buildLinks();
  entry(map, kRoot, "keep.txt").set(Elem::SELECTED, true);
  entry(map, 2, "del.txt").set(Elem::SELECTED, true);
  entry(map, kRoot, "D1").set(Elem::SELECTED, true);
  entry(map, kRoot, "D2").set(Elem::EXPANDED, true);

  // One run hides del.txt and unticks it. D1 loses its tick but stays visible for ok.txt, while D3
  // and D2 disappear and D2 is collapsed.
  tree::ParserFilter hide(map, tree::FILTER_HIDE_DELETED | tree::FILTER_HIDE_EMPTY_FOLDERS);
  hide.run(nullptr);
  EXPECT_FALSE(entry(map, 2, "del.txt").has(Elem::VISIBLE));
  EXPECT_FALSE(ticked(map, 2, "del.txt"));
  EXPECT_FALSE(ticked(map, kRoot, "D1"));  // nothing ticked is left below it
  EXPECT_TRUE(entry(map, kRoot, "D1").has(Elem::VISIBLE));
  EXPECT_FALSE(entry(map, 3, "D3").has(Elem::VISIBLE));
  EXPECT_FALSE(entry(map, kRoot, "D2").has(Elem::VISIBLE));
  EXPECT_FALSE(entry(map, kRoot, "D2").has(Elem::EXPANDED));
  EXPECT_TRUE(map.getNode(KEY_TOP)->Elems[0].has(Elem::SELECTED));
  // counts()[0] keeps the visible keep.txt and ok.txt plus folder D1. counts()[1] keeps only
  // keep.txt, the one tick left.
  EXPECT_EQ(hide.counts()[0].files, 2u);
  EXPECT_EQ(hide.counts()[0].folders, 1u);
  EXPECT_EQ(hide.counts()[1].files, 1u);

  entry(map, kRoot, "keep.txt").set(Elem::SELECTED, false);
  // A second run without the empty-folder option shows D2 and D3 again. It also clears the root's
  // tick now that keep.txt is unticked.
  tree::ParserFilter(map, tree::FILTER_HIDE_DELETED).run(nullptr);
  EXPECT_TRUE(entry(map, 3, "D3").has(Elem::VISIBLE));
  EXPECT_TRUE(entry(map, kRoot, "D2").has(Elem::VISIBLE));
  EXPECT_FALSE(entry(map, 4, "gone.txt").has(Elem::VISIBLE));
  EXPECT_FALSE(map.getNode(KEY_TOP)->Elems[0].has(Elem::SELECTED));
}

TEST(TreeWalk, CrossLinkedDirectoriesAreWalkedOnce) {
  // 2 and 3 list each other as confirmed sub-directories, as a damaged volume
  // re-read by the found-items pass can leave them.
  FakeMap map(kRoot, {{kRoot, {KEY_TOP, {{2, "X", true}}}}, {2, {kRoot, {{3, "Y", true}}}}, {3, {2, {{9, "f", false, 1}}}}});
  map.buildLinks();
  // Entries Xagain (key 2) and Root! (key kRoot) are added to node 3 as directories, closing the
  // cycles 2→3→2 and root→2→3→root.
  Elem back("Xagain", 2, 0, 0, 0);
  back.Flags = Elem::DIRECTORY | Elem::VISIBLE;
  back.setLinkKind(Elem::GOOD);
  map.addElem(*map.findNode(3), back);
  Elem root("Root!", kRoot, 0, 0, 0);
  root.Flags = back.Flags;
  root.setLinkKind(Elem::FROM);
  map.addElem(*map.findNode(3), root);

  tree::ParseCountsPair counts{};
  tree::ParserInformation(map).run(counts, false, nullptr);
  EXPECT_EQ(counts[0].files, 1u);
  // The walk counts each listed folder entry once but does not enter an already walked node again,
  // so f is counted once.
  EXPECT_EQ(counts[0].folders, 4u);  // X, Y, Xagain, Root! — each listed once, none entered twice

  tree::ParserSelect select(map, "");
  // Ticking from the root entry must finish despite the cycles and reach f.
  EXPECT_TRUE(select.select(kRootEntry, true, nullptr));
  EXPECT_TRUE(ticked(map, 3, "f"));
  std::ostringstream out;
  tree::ParserReport(map, out, false, nullptr).run();
  EXPECT_NE(out.str().find("\t1 - 1 file(s) 4 folder(s)\n"), std::string::npos) << out.str();
}

TEST(TreeWalk, DeepNestingDoesNotExhaustTheStack) {
  // A walk using one nested call per level would need 100000 of them; the test expects the walk to
  // finish and count every level.
  constexpr uint64_t kDepth = 100000;
  constexpr uint64_t kFirst = 1000000;  // keys kFirst .. kFirst + kDepth - 1, clear of the root key
  std::map<uint64_t, Dir> dirs{{kRoot, {KEY_TOP, {{kFirst, "d", true}}}}};
  // Each key's parent is the key before it, except kFirst, whose parent is the root; each lists
  // the next key as its only sub-directory.
  for (uint64_t k = kFirst; k < kFirst + kDepth - 1; ++k) dirs[k] = Dir{k == kFirst ? kRoot : k - 1, {{k + 1, "d", true}}};
  const uint64_t last = kFirst + kDepth - 1;
  // The last level holds only the file, so there are kDepth folders in all, from kFirst through
  // last.
  dirs[last] = Dir{last - 1, {{7, "leaf.bin", false, 7}}};
  FakeMap map(kRoot, dirs);
  map.buildLinks();
  tree::ParseCountsPair counts{};
  tree::ParserInformation(map).run(counts, false, nullptr);
  EXPECT_EQ(counts[0].files, 1u);
  EXPECT_EQ(counts[0].folders, kDepth);
}
