/*
 * Tests the tree map built over FakeMap tables. It checks how listed and claimed parents are
 * linked into one tree and how unreachable or looping directories are placed under the Found node.
 * It also covers which entry is confirmed, sort order, renaming of duplicates, the integrity log
 * lines, the texts of thrown faults and the nodeInformation text. Most tests build a FakeMap, link
 * it with buildLinks or build, then read nodes through findNode or getNode and check entry link
 * kinds TO, FROM and GOOD.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "FakeMap.h"
#include "support/TestUtil.h"
#include "tree/MapIterator.h"
#include "tree/Parser.h"

using namespace faketree;
using tree::ElemRef;
using tree::KEY_FOUND;
using tree::KEY_TOP;
using ::testing::ElementsAre;

namespace {

// The root directory's address in every map here; its own table row gives KEY_TOP as its parent.
constexpr uint64_t kRoot = 100;

// A damaged volume: a loop of parents (300 <-> 400) reached from the root's
// listing, a directory listing itself, a file whose record names another
// parent, duplicate names, a lost directory with the root as parent and a
// nameless item.
std::unique_ptr<FakeMap> hostileMap() {
  // For each directory, the parent its own record claims and its listing: 300 claims 400 and 400
  // claims 300, which makes the loop, and 200 lists its own address as "self".
  std::map<uint64_t, Dir> dirs{
      {kRoot, {KEY_TOP, {{200, "A", true}, {300, "Loop1", true}, {500, "B", true}, {10, "readme.txt", false, 10}}}},
      {200,
       {kRoot,
        {{11, "moved.txt", false, 5},
         {20, "a.txt"},
         {21, "a.txt"},
         {22, "a.txt"},
         {200, "self", true},
         {700, "Sub", true}}}},
      {300, {400, {{30, "x"}}}},
      {400, {300, {}}},
      {500, {kRoot, {}}},
      {600, {kRoot, {{60, "lost.bin"}, {13, "nameless"}}}},
      {700, {200, {}}},
  };
  // Only these items have their own records: 11 names 500 although 200 lists it, and 13 has an
  // empty name.
  std::map<uint64_t, Record> records{
      {10, {kRoot, "readme.txt", false, 10}},
      {11, {500, "moved.txt", false, 5}},
      {13, {500, "", false, 1}},
      {200, {kRoot, "A", true}},
  };
  auto map = std::make_unique<FakeMap>(kRoot, dirs, records);
  // 600 is in no listing, so only addUnlinkedEntries can create it.
  map->lost = {600};
  return map;
}

// Links from the listings first, then adds the lost directories and links them upwards, then runs
// buildLinks again over the larger map.
void build(FakeMap& map) {
  map.buildLinks();
  map.addUnlinkedEntries();
  map.buildLinks();
}

}  // namespace

// With an empty root, the top node holds a single sorted entry named ROOT that points at kRoot, is
// confirmed GOOD and has no parent.
TEST(TreeMap, TopNodeHoldsOnlyTheRootEntry) {
  FakeMap map(kRoot, {{kRoot, {KEY_TOP, {}}}});
  const Node* top = map.findNode(KEY_TOP);
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->count(), 1u);
  EXPECT_EQ(top->State, Node::ELEMS_SORTED);
  EXPECT_EQ(top->Parent, tree::KEY_NONE);
  EXPECT_EQ(top->Elems[0].Name, "ROOT");
  EXPECT_EQ(top->Elems[0].Address, kRoot);
  EXPECT_EQ(top->Elems[0].linkKind(), Elem::GOOD);
  EXPECT_TRUE(top->Elems[0].isDirectory());
}

TEST(TreeMap, HostileVolumeIsLinkedWithoutLoops) {
  // Cleared first so the log checks below see only this build's lines.
  testutil::clearLog();
  auto map = hostileMap();
  build(*map);

  // Every directory is read once, however often it is reached.
  for (const auto& [key, count] : map->created) EXPECT_EQ(count, 1) << key;

  const Node& root = *map->getNode(kRoot);
  // Directories come before the file, as SortOrderDirectoriesThenLinkKindThenFoldedName requires.
  EXPECT_THAT(names(root), ElementsAre("A", "B", "Found", "Loop1", "readme.txt"));
  EXPECT_NE(findEntry(root, 200, Elem::GOOD), nullptr);
  EXPECT_NE(findEntry(root, 500, Elem::GOOD), nullptr);
  EXPECT_NE(findEntry(root, 10, Elem::GOOD), nullptr);
  // Listed by the root, but its record names a loop: stays an unconfirmed listing.
  EXPECT_NE(findEntry(root, 300, Elem::TO), nullptr);
  EXPECT_NE(findEntry(root, KEY_FOUND, Elem::GOOD), nullptr);

  // The loop 300 -> 400 -> 300 is broken at 400, which the root adopts; the
  // root does not list it, so it lands in "Found".
  const Node& found = *map->getNode(KEY_FOUND);
  EXPECT_EQ(found.Parent, kRoot);
  // Found's entries are named "Found." plus the directory's key.
  EXPECT_THAT(names(found), ElementsAre("Found.400", "Found.600"));
  EXPECT_EQ(map->findNode(400)->Parent, KEY_FOUND);
  EXPECT_EQ(map->findNode(600)->Parent, KEY_FOUND);
  // 300 ends under 400 because its own record claims 400; 400 holds it as a FROM entry.
  EXPECT_EQ(map->findNode(300)->Parent, 400u);
  EXPECT_NE(findEntry(*map->getNode(400), 300, Elem::FROM), nullptr);

  // The file listed in A whose record names B is in both, TO and FROM; the
  // nameless item gets a name from its address.
  const Node& a = *map->getNode(200);
  EXPECT_NE(findEntry(a, 11, Elem::TO), nullptr);
  const Node& b = *map->getNode(500);
  EXPECT_NE(findEntry(b, 11, Elem::FROM), nullptr);
  EXPECT_THAT(names(b), ElementsAre("Found.13", "moved.txt"));

  // A's listing of itself stays TO; the duplicates are renamed in sort order.
  EXPECT_THAT(names(a), ElementsAre("Sub", "self", "a.txt", "a-1.txt", "a-2.txt", "moved.txt"));
  EXPECT_NE(findEntry(a, 200, Elem::TO), nullptr);
  EXPECT_NE(findEntry(a, 700, Elem::GOOD), nullptr);

  const std::string log = testutil::logText();
  // MapImpl(454) and MapImpl(450) are the no-parent and inconsistent-link messages shown in
  // CheckIntegrityReportsInconsistentLinks; a clean build must log neither.
  EXPECT_NE(log.find("MapImpl(414): checkIntegrity\n"), std::string::npos);
  EXPECT_EQ(log.find("MapImpl(454)"), std::string::npos) << log;
  EXPECT_EQ(log.find("MapImpl(450)"), std::string::npos) << log;

  // A whole walk reaches everything reachable and ends.
  tree::ParserInformation info(*map);
  tree::ParseCountsPair counts{};
  // counts[0] holds the totals read below; the walk must finish for them to be checked at all.
  info.run(counts, false, nullptr);
  // Files: readme, moved (A), 3 x a.txt, x (in 300), lost.bin, nameless (600), moved + Found.13 (B).
  EXPECT_EQ(counts[0].files, 10u);
  // Folders: A, B, Found, Loop1 (root); Sub, self (A); Found.400, Found.600; 300 in 400.
  EXPECT_EQ(counts[0].folders, 9u);
}

// The loop is broken from the Found side: 801 goes under Found and 800 stays below it, both as
// FROM entries.
TEST(TreeMap, LoopOfParentsFromTheFoundSideEndsAtTheRoot) {
  // Nothing lists 800 or 801; each names the other as parent.
  FakeMap map(kRoot, {{kRoot, {KEY_TOP, {}}}, {800, {801, {}}}, {801, {800, {}}}});
  map.lost = {800};
  build(map);
  EXPECT_EQ(map.findNode(801)->Parent, KEY_FOUND);
  EXPECT_EQ(map.findNode(800)->Parent, 801u);
  EXPECT_NE(findEntry(*map.getNode(KEY_FOUND), 801, Elem::FROM), nullptr);
  EXPECT_NE(findEntry(*map.getNode(801), 800, Elem::FROM), nullptr);
}

// 900 claims itself as parent; because the root lists it, the root becomes its parent and the
// listing is confirmed GOOD.
TEST(TreeMap, DirectoryClaimingItselfAsParentIsAdoptedByTheRoot) {
  FakeMap map(kRoot, {{kRoot, {KEY_TOP, {{900, "Me", true}}}}, {900, {900, {{90, "f"}}}}});
  build(map);
  EXPECT_EQ(map.findNode(900)->Parent, kRoot);
  EXPECT_NE(findEntry(*map.getNode(kRoot), 900, Elem::GOOD), nullptr);
}

// buildLinks alone, without addUnlinkedEntries, creates 20 and 30 by following claimed parents
// from 10; the root does not list 30, so 30 lands in Found.
TEST(TreeMap, MissingAncestorsAreCreatedUpToAnExistingNode) {
  // Root lists 10 which claims parent 20, whose parent 30 is listed by nobody
  // and whose parent is the root.
  FakeMap map(kRoot, {{kRoot, {KEY_TOP, {{10, "ten", true}}}}, {10, {20, {}}}, {20, {30, {}}}, {30, {kRoot, {}}}});
  map.buildLinks();
  EXPECT_NE(findEntry(*map.findNode(20), 10, Elem::FROM), nullptr);
  EXPECT_NE(findEntry(*map.findNode(30), 20, Elem::FROM), nullptr);
  EXPECT_NE(findEntry(*map.findNode(KEY_FOUND), 30, Elem::FROM), nullptr);
  EXPECT_EQ(map.findNode(30)->Parent, KEY_FOUND);
}

// Both root entries list address 40 and bestMatch is on; FakeMap's betterEntry prefers the entry
// without DELETED, so in both orders that one becomes GOOD and the other stays TO.
TEST(TreeMap, BestMatchConfirmsTheEntryThatIsNotDeleted) {
  for (bool deletedFirst : {true, false}) {
    const uint16_t first = deletedFirst ? Elem::DELETED : 0;
    const uint16_t second = deletedFirst ? 0 : Elem::DELETED;
    FakeMap map(kRoot, {{kRoot, {KEY_TOP, {{40, "one", true, 0, first}, {40, "two", true, 0, second}}}}, {40, {kRoot, {}}}},
                {}, /*bestMatch=*/true);
    map.buildLinks();
    const Node& root = *map.findNode(kRoot);
    // The indexes follow the listing order of "one" and "two", so good is whichever of them was
    // not marked deleted.
    const Elem& good = root.Elems[deletedFirst ? 1 : 0];
    const Elem& other = root.Elems[deletedFirst ? 0 : 1];
    EXPECT_EQ(good.linkKind(), Elem::GOOD) << deletedFirst;
    EXPECT_FALSE(good.has(Elem::DELETED));
    EXPECT_EQ(other.linkKind(), Elem::TO);
  }
}

// Adding an entry drops the node to STATUSES_CHECKED and gives the nameless entry "Found.1234";
// the next getNode sorts it again and restores ELEMS_SORTED.
TEST(TreeMap, AddingToASortedNodeResortsItOnNextUse) {
  FakeMap map(kRoot, {{kRoot, {KEY_TOP, {{2, "b"}, {1, "a"}}}}});
  Node* root = map.getNode(kRoot);
  EXPECT_THAT(names(*root), ElementsAre("a", "b"));
  map.addElem(*root, Elem("", 1234, tree::NONE64, 0, 0));
  EXPECT_EQ(root->State, Node::STATUSES_CHECKED);
  EXPECT_EQ(root->Elems.back().Name, "Found.1234");
  EXPECT_THAT(names(*map.getNode(kRoot)), ElementsAre("a", "b", "Found.1234"));
  EXPECT_EQ(root->State, Node::ELEMS_SORTED);
}

TEST(TreeMap, InternalFaultsThrowTheirModuleAndLine) {
  FakeMap map(kRoot, {{kRoot, {KEY_TOP, {}}}});
  Node node(Node::ATTACHED, kRoot);
  const Node& readOnly = node;
  // Returns the exception text, or "no exception" when the call does not throw, so a missing throw
  // fails the comparison instead of escaping the test.
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("no exception");
  };
  // elem(0) on an empty node fails differently through the const and non-const overloads; the next
  // three cases add kRoot a second time, ask about the unknown key 4242, and iterate KEY_FOUND on
  // a map that was never built.
  EXPECT_EQ(message([&] { node.elem(0); }), "Node(210)");
  EXPECT_EQ(message([&] { readOnly.elem(0); }), "Node(204)");
  EXPECT_EQ(message([&] { map.addNode(kRoot, node); }), "MapImpl(45)");
  std::ostringstream out;
  EXPECT_EQ(message([&] { map.nodeInformation(out, ElemRef{4242, 0}); }), "MapImpl(88)");
  EXPECT_EQ(message([&] { tree::MapIteratorImpl(map, ElemRef{tree::KEY_FOUND, 0}, false, false); }),
            "MapIteratorImpl(235)");
}

TEST(TreeMap, NodeInformationText) {
  FakeMap map(kRoot, {{kRoot, {KEY_TOP, {{7, "f.bin", false, 99, Elem::DELETED | Elem::HAS_UNREADABLE}}}}});
  map.getNode(kRoot);
  std::ostringstream out;
  map.nodeInformation(out, ElemRef{kRoot, 0});
  // Flags are listed by name, each followed by a space; Parent shows the root's parent KEY_TOP as
  // an unsigned number, and "detail 7" comes from FakeMap's entryInformation.
  EXPECT_EQ(out.str(),
            "Name:\t\tf.bin\nAddress:\t7\nIndex:\t\t0\nSize:\t\t99\nTime:\t\t1000\nLink:\t\tTO\n"
            "Flags:\t\tDELETED VISIBLE HAS_UNREADABLE \ndetail 7\n"
            "\n--- Node Information ---\nParent:\t18446744073709551614\nState:\tELEMS_SORTED");
  // Pseudo entries get no file-system detail.
  Elem pseudo("P", KEY_FOUND, tree::NONE64, tree::NONE64, tree::TIME_UNKNOWN);
  pseudo.Flags = Elem::DIRECTORY | Elem::VISIBLE;
  pseudo.setLinkKind(Elem::GOOD);
  map.addElem(*map.findNode(kRoot), pseudo);
  std::ostringstream info;
  map.nodeInformation(info, ElemRef{kRoot, 1});
  // Built from KEY_FOUND, NONE64, NONE64 and TIME_UNKNOWN, the pseudo entry prints them as
  // 18446744073709551613, 18446744073709551615 twice and 4294967295.
  EXPECT_EQ(info.str(),
            "Name:\t\tP\nAddress:\t18446744073709551613\nIndex:\t\t18446744073709551615\n"
            "Size:\t\t18446744073709551615\nTime:\t\t4294967295\nLink:\t\tGOOD\n"
            "Flags:\t\tDIRECTORY VISIBLE \n"
            "\n--- Node Information ---\nParent:\t18446744073709551614\nState:\tSTATUSES_CHECKED");
}

TEST(TreeMap, CheckIntegrityReportsInconsistentLinks) {
  // FAT kind, so checkNodeIntegrity goes through checkFatNodeIntegrity; this is what reports the
  // bad chain.
  FakeMap map(kRoot, {{kRoot, {KEY_TOP, {}}}}, {}, false, FsKind::FAT);
  Node* root = map.findNode(kRoot);
  map.addNode(900, Node(Node::ATTACHED, kRoot));
  Elem listed("t", 900, 0, 0, 0);
  listed.Flags = Elem::DIRECTORY | Elem::VISIBLE;
  Elem confirmed = listed;
  confirmed.Name = "g";
  confirmed.setLinkKind(Elem::GOOD);
  map.addElem(*root, listed);
  map.addElem(*root, confirmed);
  map.addNode(901, Node(Node::ATTACHED, tree::KEY_NONE));
  Elem bad("bad.dat", 5, 0, 10, 0);
  bad.setChainState(Elem::CHAIN_INVALID);
  Elem badDeleted = bad;
  badDeleted.set(Elem::DELETED, true);
  map.addElem(*root, bad);
  map.addElem(*root, badDeleted);
  testutil::clearLog();
  map.checkIntegrity();
  // Two entries to 900 named t and g give the TO/FROM/GOOD line, 901's KEY_NONE parent gives "No
  // parent", and only the copy of bad.dat not marked deleted is reported.
  EXPECT_EQ(testutil::logText(),
            "MapImpl(414): checkIntegrity\n"
            "MapImpl(469): Bad not deleted file bad.dat in 100\n"
            "MapImpl(450): TO/FROM/GOOD in 100 to 900 t//g\n"
            "MapImpl(454): No parent for 901\n");
}

// Directories sort before files whatever their link or name; then GOOD before FROM before TO; then
// the case-folded name, so names that differ only in case are not less than each other.
TEST(TreeMap, SortOrderDirectoriesThenLinkKindThenFoldedName) {
  auto make = [](const char* name, bool dir, int link) {
    Elem e(name, 1, 0, 0, 0);
    e.set(Elem::DIRECTORY, dir);
    e.setLinkKind(link);
    return e;
  };
  EXPECT_TRUE(make("z", true, Elem::TO) < make("a", false, Elem::GOOD));
  EXPECT_TRUE(make("z", false, Elem::GOOD) < make("a", false, Elem::FROM));
  EXPECT_TRUE(make("z", false, Elem::FROM) < make("a", false, Elem::TO));
  EXPECT_TRUE(make("apple", false, Elem::TO) < make("BANANA", false, Elem::TO));
  EXPECT_FALSE(make("ABC", false, Elem::TO) < make("abc", false, Elem::TO));
  // Letters fold to lower case, so '_' (0x5F) sorts before them.
  EXPECT_TRUE(make("_x", false, Elem::TO) < make("Ax", false, Elem::TO));
}

// The suffix goes before the last extension only ("x.tar-1.gz"); a number already in use is
// skipped ("a-1.txt" makes the next copy "a-2.txt"); '/' and NUL become '_' and an empty name
// becomes "_"; names that differ in case are not duplicates.
TEST(TreeMap, DuplicateNamesAreRenamed) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {{"a.txt", "a.txt", "a.txt"}, {"a.txt", "a-1.txt", "a-2.txt"}},
      {{"readme", "readme"}, {"readme", "readme-1"}},
      {{"a-1.txt", "a.txt", "a.txt"}, {"a-1.txt", "a.txt", "a-2.txt"}},
      {{"x.tar.gz", "x.tar.gz"}, {"x.tar.gz", "x.tar-1.gz"}},
      {{"a/b", "", std::string("n\0l", 3)}, {"a_b", "_", "n_l"}},
      {{"A.txt", "a.txt"}, {"A.txt", "a.txt"}},
  };
  for (const Case& c : cases) {
    std::vector<Elem> elems;
    for (const std::string& name : c.in) elems.emplace_back(name, 1, 0, 0, 0);
    tree::renameDuplicates(elems);
    std::vector<std::string> got;
    for (const Elem& e : elems) got.push_back(e.Name);
    EXPECT_EQ(got, c.out);
  }
}

// 1001 copies: the first keeps "a.txt" and the next 999 get -1 to -999; the 1001st gets "-xxx"
// after the whole name.
TEST(TreeMap, ThousandthDuplicateGetsXxx) {
  std::vector<Elem> elems(1001, Elem("a.txt", 1, 0, 0, 0));
  tree::renameDuplicates(elems);
  EXPECT_EQ(elems[999].Name, "a-999.txt");
  EXPECT_EQ(elems[1000].Name, "a.txt-xxx");
}
