/*
 * Tests for the recover command. Each test builds a small fake tree map (DataMap) whose file
 * addresses hold known byte patterns, ticks entries through the selection parser, and runs
 * tree::recoverTicked into a temporary folder with a recording interface. It then checks the files
 * on disk, their names, times and contents, the returned RecoverResult, what the interface was
 * asked, and the text report. Recovery changes the map's ticks, so every test builds a fresh map
 * and ticks it before each run. The helpers rebuild expected report lines with formatTimeOrInvalid
 * and countsText, so the expected text follows whatever those functions produce.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/Fakes.h"
#include "RecoverFixtures.h"
#include "main/Text.h"
#include "recover/RecoverCommand.h"
#include "support/TestUtil.h"
#include "tree/Parser.h"

using faketree::Dir;
using recovertest::DataMap;
using recovertest::listFiles;
using recovertest::listTree;
using recovertest::pattern;
using tree::ElemRef;
using tree::KEY_TOP;

namespace {

// Key of the root directory in the fake map; its own parent is KEY_TOP.
constexpr uint64_t kRoot = 100;
constexpr uint64_t kLimit = 2000;
// Fixed clock passed as RecoverOptions::now, so recoverFolderName(kNow) gives the same folder name
// the run picks.
constexpr time_t kNow = 1300000000;
// The single entry under KEY_TOP; ticking it ticks the whole tree below.
const ElemRef kRootEntry{KEY_TOP, 0};

// root: Docs{a.txt, Deep{z.dat}}, aux, big.bin, notes.txt, skip.me; every entry's time is 1000.
std::unique_ptr<DataMap> sampleMap() {
  // Each Dir is a parent key and entries of address, name, is-folder and size; a folder's address
  // is also its Dir key (2 is Docs, 7 is Deep). Ticking everything except skip.me selects 5 files
  // of 10+1500+2500+1200+300 = 5510 bytes.
  std::map<uint64_t, Dir> dirs{
      {kRoot,
       {KEY_TOP,
        {{1, "notes.txt", false, 10},
         {2, "Docs", true},
         {3, "skip.me", false, 4},
         {4, "aux", false, 1500},
         {5, "big.bin", false, 2500}}}},
      {2, {kRoot, {{6, "a.txt", false, 1200}, {7, "Deep", true}}}},
      {7, {2, {{8, "z.dat", false, 300}}}},
  };
  auto map = std::make_unique<DataMap>(kRoot, dirs);
  // Data sizes equal the entry sizes, and each pattern is seeded with its address, so any file on
  // disk can be checked against pattern(size, address).
  const std::map<uint64_t, size_t> sizes{{1, 10}, {3, 4}, {4, 1500}, {5, 2500}, {6, 1200}, {8, 300}};
  for (const auto& [address, size] : sizes) map->data[address] = pattern(size, uint8_t(address));
  map->buildLinks();
  return map;
}

// Finds an entry by linear search over the node's entries. On a miss it records a test failure and
// still returns index 0, so the caller carries on instead of crashing.
ElemRef refOf(tree::Map& map, uint64_t key, const std::string& name) {
  const tree::Node* node = map.getNode(key);
  for (uint32_t i = 0; i < node->count(); ++i)
    if (node->Elems[i].Name == name) return ElemRef{key, i};
  ADD_FAILURE() << "no entry " << name;
  return ElemRef{key, 0};
}

bool ticked(tree::Map& map, uint64_t key, const std::string& name) {
  // A tick is the entry's SELECTED flag, read straight from the node.
  return map.getNode(key)->Elems[refOf(map, key, name).index].has(tree::Elem::SELECTED);
}

// Everything but skip.me.
void tickSample(tree::Map& map) {
  // Ticking the top entry ticks everything; the second call then unticks skip.me, so the order of
  // the two calls matters.
  tree::ParserSelect(map, "").select(kRootEntry, true, nullptr);
  tree::ParserSelect(map, "").select(refOf(map, kRoot, "skip.me"), false, nullptr);
}

// An empty folderName lets the run choose the dated name; sizeLimit and now are fixed so splits
// and names are repeatable.
tree::RecoverOptions options(const std::string& folderName = "") {
  tree::RecoverOptions o;
  o.folderName = folderName;
  o.sizeLimit = kLimit;
  o.now = kNow;
  return o;
}

std::string reportLine(const std::string& name, uint64_t size, const std::string& suffix = "") {
  // The name is padded to 32 columns and the size right-aligned in 10, e.g. "aux" gets 29 spaces,
  // then "      1500". The date is always time 1000, since every sample entry has that time.
  std::string line = name + std::string(32 - name.size(), ' ') + " ";
  const std::string number = std::to_string(size);
  return line + std::string(10 - number.size(), ' ') + number + " " + formatTimeOrInvalid(1000) + suffix + "\n";
}

std::string summary(uint64_t files, uint64_t bytes, uint64_t folders) {
  tree::ParseCounts counts;
  counts.files = files;
  counts.bytes = bytes;
  counts.folders = folders;
  // The tab-led counts line that closes each directory block and the grand total.
  return "\t" + tree::countsText(counts) + "\n";
}

std::string readText(const std::string& path) {
  const std::vector<uint8_t> bytes = testutil::readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The report after its header.
std::string reportBody(const std::string& text) {
  const std::string columns = "-- Name ------------------------ Size -------- Date --\n";
  // The header above this column line holds the date and sector counts, which change between runs,
  // so only the text after it is compared. Without the line, a marked copy of the whole report is
  // returned so the comparison fails and shows it.
  const size_t at = text.find(columns);
  if (at == std::string::npos) return "(no column line) " + text;
  return text.substr(at + columns.size());
}

// Separates the per-directory listings from the totals line; tests split the report body at it.
const std::string kTotalRule = "\n================ Total ================\n";

}  // namespace

TEST(RecoverCommand, TickedFilesReachTheDestinationWithTheirReport) {
  testutil::TempDir parent;
  auto map = sampleMap();
  tickSample(*map);
  fakes::RecordingInterface ui;
  const tree::RecoverResult result = tree::recoverTicked(*map, parent.path(), ui, options());

  const std::string name = tree::recoverFolderName(kNow);
  // Only the length is checked against the name pattern, since the exact digits depend on how kNow
  // is formatted.
  EXPECT_EQ(name.size(), std::string("Recover-YYYYMMDDHHMM").size());
  EXPECT_EQ(result.folder, parent.file(name));
  EXPECT_EQ(result.reportPath, parent.file(name + ".txt"));
  // The selection counts match the sample: 5 files, 5510 bytes.
  EXPECT_EQ(result.selected.files, 5u);
  EXPECT_EQ(result.selected.bytes, 5510u);
  EXPECT_FALSE(result.hadErrors());
  EXPECT_EQ(result.splitFiles, 1u);
  EXPECT_EQ(ui.questions(), 0u);
  EXPECT_EQ(ui.titles.back(), "Recovering Files");

  // aux comes out as au_, and big.bin is split into two parts; skip.me, being unticked, is absent.
  // The report sits beside the folder with the same name plus .txt.
  const std::set<std::string> expected = {
      name + "/",          name + "/Docs/",     name + "/Docs/Deep/", name + "/Docs/Deep/z.dat",
      name + "/Docs/a.txt", name + "/au_",      name + "/big.bin",    name + "/big.bin.v1",
      name + "/notes.txt", name + ".txt"};
  EXPECT_EQ(listTree(parent.path()), expected);
  const std::map<std::string, std::vector<uint8_t>> contents{
      {"notes.txt", pattern(10, 1)},  {"au_", pattern(1500, 4)},  {"Docs/a.txt", pattern(1200, 6)},
      {"Docs/Deep/z.dat", pattern(300, 8)}};
  // Each file gets its entry's time, 1000, as its modification time.
  for (const auto& [file, bytes] : contents) {
    struct stat info {};
    ASSERT_EQ(stat((result.folder + "/" + file).c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1000) << file;
    EXPECT_EQ(testutil::readFile(result.folder + "/" + file), bytes) << file;
  }
  std::vector<uint8_t> big = testutil::readFile(result.folder + "/big.bin");
  const std::vector<uint8_t> rest = testutil::readFile(result.folder + "/big.bin.v1");
  EXPECT_EQ(big.size(), kLimit);
  // Joining the 2000-byte first part with the 500-byte .v1 part must give back the original 2500
  // bytes.
  big.insert(big.end(), rest.begin(), rest.end());
  EXPECT_EQ(big, pattern(2500, 5));
  // Six written files: the five selected, with big.bin counted as two parts.
  EXPECT_EQ(result.writtenFiles.size(), 6u);

  // Whatever came back whole is unticked; so is every folder left with nothing ticked.
  EXPECT_EQ(tree::countTicked(*map, nullptr).files, 0u);
  EXPECT_FALSE(ticked(*map, KEY_TOP, "ROOT"));

  const std::string report = readText(result.reportPath);
  EXPECT_EQ(report.rfind("Recovered Selected Files Report\n\nDate: ", 0), 0u) << report;
  EXPECT_NE(report.find("Total Sectors"), std::string::npos);
  // Directory blocks follow the tree, /, /Docs, /Docs/Deep, with files in name order. The root
  // block counts 3 files, 1500+2500+10 = 4010 bytes and 1 folder (Docs); the total is 5 files,
  // 5510 bytes and 2 folders.
  EXPECT_EQ(reportBody(report),
            "\nDirectory of /\n\n" + reportLine("aux", 1500, " (saved as au_)") +
                reportLine("big.bin", 2500, " (split file)") +
                reportLine("notes.txt", 10) + summary(3, 4010, 1) + "\nDirectory of /Docs\n\n" +
                reportLine("a.txt", 1200) + summary(1, 1200, 1) + "\nDirectory of /Docs/Deep\n\n" +
                reportLine("z.dat", 300) + summary(1, 300, 0) + kTotalRule + summary(5, 5510, 2));
  EXPECT_FALSE(result.setupFailed());
  EXPECT_EQ(result.recovered.files, result.selected.files);
  EXPECT_EQ(result.recovered.bytes, result.selected.bytes);
  EXPECT_EQ(result.failedFiles + result.errorFiles, 0u);
  EXPECT_FALSE(result.destinationFull || result.interrupted);
}

TEST(RecoverCommand, NothingTickedCreatesNothing) {
  testutil::TempDir parent;
  auto map = sampleMap();
  fakes::RecordingInterface ui;
  const tree::RecoverResult result = tree::recoverTicked(*map, parent.path(), ui, options());
  // With nothing ticked, neither the folder nor the report is made, and the progress window never
  // opens.
  EXPECT_TRUE(result.nothingTicked);
  EXPECT_TRUE(listTree(parent.path()).empty());
  EXPECT_TRUE(std::find(ui.titles.begin(), ui.titles.end(), "Recovering Files") == ui.titles.end());
}

// A Destination that cannot take the first file is found out before anything
// is written, and the result names what is wrong and where.
TEST(RecoverCommand, AnUnusableDestinationIsToldBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::string parent;      // below the temporary folder
    std::string folderName;  // empty: the dated name
    bool parentIsSource;
    // The setup failure expected, together with the path it should name.
    tree::RecoverSetup setup;
    std::string path;  // below the temporary folder
    bool hasReason;
  };
  // A file named plain sits in the temporary folder and another in dest. The cases cover making
  // the folder under a file or under a path through one, a folder name already taken by a file,
  // and a parent that is a listed source.
  const Case cases[] = {
      {"parent is a file", "plain", "", false, tree::RecoverSetup::CannotMakeFolder, "plain", true},
      {"parent below a file", "plain/sub", "", false, tree::RecoverSetup::CannotMakeFolder, "plain/sub", true},
      {"folder is a file", "dest", "plain", false, tree::RecoverSetup::FolderIsFile, "dest/plain", false},
      {"parent is the Source", "dest", "", true, tree::RecoverSetup::OnSource, "dest", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    testutil::writeFile(dir.file("plain"), pattern(3, 1));
    ASSERT_EQ(mkdir(dir.file("dest").c_str(), 0755), 0);
    testutil::writeFile(dir.file("dest/plain"), pattern(3, 2));
    const std::set<std::string> before = listTree(dir.path());
    auto map = sampleMap();
    tickSample(*map);
    fakes::RecordingInterface ui;
    tree::RecoverOptions o = options(c.folderName);
    // Listing the parent among the source paths is what turns the case into OnSource.
    if (c.parentIsSource) o.sourcePaths = {dir.file(c.parent)};
    const tree::RecoverResult result = tree::recoverTicked(*map, dir.file(c.parent), ui, o);
    EXPECT_TRUE(result.setupFailed());
    EXPECT_EQ(result.setup, c.setup);
    EXPECT_EQ(result.setupPath, dir.file(c.path));
    EXPECT_EQ(result.setupReason.empty(), !c.hasReason) << result.setupReason;
    // A setup failure must leave the temporary folder exactly as it was and show no messages.
    EXPECT_EQ(listTree(dir.path()), before);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(std::find(ui.titles.begin(), ui.titles.end(), "Recovering Files") == ui.titles.end());
  }
}

TEST(RecoverCommand, ExistingFoldersAndReportsAreNeverOverwritten) {
  testutil::TempDir parent;
  const std::string name = tree::recoverFolderName(kNow);
  // Only the report of that name exists: the folder still moves on, so the two stay a pair.
  testutil::writeText(parent.file(name + ".txt"), "older report");
  auto map = sampleMap();
  tickSample(*map);
  fakes::RecordingInterface ui;
  const tree::RecoverResult first = tree::recoverTicked(*map, parent.path(), ui, options());
  EXPECT_EQ(first.folder, parent.file(name + "-1"));
  EXPECT_EQ(first.reportPath, parent.file(name + "-1.txt"));
  const std::string firstReport = readText(first.reportPath);

  // The same files again, into the folder just made.
  tickSample(*map);
  // A second run into the folder just made: clashing files get -1 before their extension
  // (notes-1.txt, big-1.bin, big-1.bin.v1), or at the end when there is none (au_-1). The new
  // report becomes name-1-1.txt.
  const tree::RecoverResult second = tree::recoverTicked(*map, parent.path(), ui, options(name + "-1"));
  EXPECT_FALSE(second.hadErrors());
  EXPECT_EQ(second.folder, first.folder);
  EXPECT_EQ(second.reportPath, parent.file(name + "-1-1.txt"));
  EXPECT_EQ(second.writtenFiles,
            (std::vector<std::string>{"au_-1", "big-1.bin", "big-1.bin.v1", "notes-1.txt", "Docs/a-1.txt",
                                      "Docs/Deep/z-1.dat"}));
  ASSERT_EQ(first.writtenFiles.size(), second.writtenFiles.size());
  // The files are paired by position, so both runs must write in the same order.
  for (size_t i = 0; i < first.writtenFiles.size(); ++i)
    EXPECT_EQ(testutil::readFile(first.folder + "/" + first.writtenFiles[i]),
              testutil::readFile(first.folder + "/" + second.writtenFiles[i]))
        << first.writtenFiles[i];
  EXPECT_EQ(readText(parent.file(name + ".txt")), "older report");
  EXPECT_EQ(readText(first.reportPath), firstReport);
  // Three reports (the older one, -1 and -1-1) plus six files from each of the two runs.
  EXPECT_EQ(listFiles(parent.path()).size(), 3u + 12u);
}

TEST(RecoverCommand, FailuresAskAndTheReportIsAlwaysFinished) {
  struct Case {
    const char* name;
    std::deque<int> answers;
    // Counted on the fake progress window; the recovery stops once that many checks have passed.
    int cancelAfterChecks;  // of the recovery's progress window; -1 never
    size_t questions;
    bool interrupted;
    std::set<std::string> files;  // below the folder
  };
  // A file that could not be written whole keeps what was written under a name
  // that says so, never under its own.
  const std::set<std::string> all = {"au_.incomplete", "big.bin",    "big.bin.v1",
                                     "notes.txt",      "Docs/a.txt.incomplete", "Docs/Deep/z.dat"};
  // Answer 0 means yes; kMessageChecked also ticks don't-ask-again; kMessageNotYes stops the run
  // after aux. Two files fail to write, so asking each time gives two questions.
  const std::vector<Case> cases = {
      {"yes to each", {0, 0}, -1, 2, false, all},
      {"don't ask again", {kMessageChecked}, -1, 1, false, all},
      {"no", {kMessageNotYes}, -1, 1, true, {"au_.incomplete"}},
      {"cancel", {}, 3, 0, true, {"au_.incomplete"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir parent;
    auto map = sampleMap();
    // failing makes writes of aux and a.txt fail partway; unreadable lets z.dat be written but
    // flagged as recovered with errors.
    map->failing = {4, 6};  // aux, Docs/a.txt
    map->unreadable = {8};  // Docs/Deep/z.dat
    tickSample(*map);
    fakes::RecordingInterface ui;
    ui.answers = c.answers;
    tree::RecoverOptions o = options();
    // The hook receives the progress window and the byte total, and arms the fake's cancellation
    // before any file is written.
    o.onProgress = [&](ProgressBoxIC& progress, uint64_t total) {
      EXPECT_EQ(total, 5510u);
      dynamic_cast<fakes::RecordingProgress&>(progress).cancelAfterChecks = c.cancelAfterChecks;
    };
    const tree::RecoverResult result = tree::recoverTicked(*map, parent.path(), ui, o);

    EXPECT_EQ(ui.questions(), c.questions);
    if (c.questions > 0) {
      EXPECT_EQ(ui.messages[0].text, "Cannot write to file\n(aux)\nDo you want to continue?");
      EXPECT_TRUE(ui.messages[0].defaultNo);
      EXPECT_EQ(ui.messages[0].checkText, "_Don't ask me again");
    }
    EXPECT_EQ(result.interrupted, c.interrupted);
    EXPECT_TRUE(result.hadErrors());
    EXPECT_TRUE(result.reportWritten);
    std::set<std::string> files;
    for (const std::string& file : listFiles(result.folder)) files.insert(file);
    EXPECT_EQ(files, c.files);
    // The part written before the failure stays.
    EXPECT_EQ(testutil::readFile(result.folder + "/au_.incomplete"), pattern(700, 4));
    // Files that failed stay ticked for another try.
    EXPECT_TRUE(ticked(*map, kRoot, "aux"));

    const std::string body = reportBody(readText(result.reportPath));
    const size_t total = body.find(kTotalRule);
    ASSERT_NE(total, std::string::npos) << body;
    const std::string totals = body.substr(total + kTotalRule.size());
    // However the run ends, the report closes with exactly one tab-led totals line.
    EXPECT_TRUE(totals.size() > 2 && totals[0] == '\t' && totals.find('\n') == totals.size() - 1) << totals;
    if (c.interrupted) {
      EXPECT_NE(body.find("\n\n*** Interrupted ***\n" + kTotalRule), std::string::npos) << body;
      EXPECT_TRUE(ticked(*map, kRoot, "big.bin"));
      // The result claims nothing: aux, the first file, never came back whole.
      EXPECT_FALSE(result.destinationFull);
      EXPECT_EQ(result.recovered.files, 0u);
      EXPECT_EQ(result.recovered.bytes, 0u);
      // Nor does the report's total: the file being written when the run
      // stopped is listed as stopped, not counted.
      EXPECT_EQ(totals, summary(0, 0, 1));
    } else {
      EXPECT_EQ(body.find("Interrupted"), std::string::npos);
      // The two files that were not written are listed, not counted.
      EXPECT_EQ(totals, summary(3, 2810, 2));
      EXPECT_EQ(result.errorFiles, 1u);
      EXPECT_EQ(result.failedFiles, 2u);
      // A file recovered with errors stays ticked, while the cleanly written big.bin is unticked.
      EXPECT_TRUE(ticked(*map, 7, "z.dat"));
      EXPECT_FALSE(ticked(*map, kRoot, "big.bin"));
      EXPECT_NE(body.find(reportLine("aux", 1500,
                                     " (not recovered: Cannot write to file; what was written is kept as au_.incomplete)")),
                std::string::npos)
          << body;
      EXPECT_NE(body.find(reportLine("a.txt", 1200,
                                     " (not recovered: Cannot write to file; what was written is kept as "
                                     "Docs/a.txt.incomplete)")),
                std::string::npos)
          << body;
      EXPECT_NE(body.find(reportLine("z.dat", 300, " (recovered with errors)")), std::string::npos);
      EXPECT_EQ(result.splitFiles, 1u);
    }
  }
}

// A Destination that takes no more: the run ends there, without a question
// per file and without a string of empty files, and says why.
TEST(RecoverCommand, AFullDestinationEndsTheRun) {
  testutil::TempDir parent;
  auto map = sampleMap();
  // The write of big.bin reports a full device; aux is written whole before it.
  map->filling = {5};  // big.bin, the second file
  tickSample(*map);
  fakes::RecordingInterface ui;
  // Answers are supplied, yet none is used: a full Destination ends the run without asking.
  ui.answers = {0, 0, 0};
  const tree::RecoverResult result = tree::recoverTicked(*map, parent.path(), ui, options());
  EXPECT_EQ(ui.questions(), 0u);
  EXPECT_TRUE(result.destinationFull);
  EXPECT_TRUE(result.interrupted);
  EXPECT_EQ(result.failedFiles, 1u);
  EXPECT_EQ(result.recovered.files, 1u);
  EXPECT_EQ(listFiles(result.folder), (std::set<std::string>{"au_", "big.bin.incomplete"}));
  const std::string body = reportBody(readText(result.reportPath));
  EXPECT_NE(body.find(reportLine("big.bin", 2500,
                                 " (not recovered: Cannot write to file: No space left on device; what was "
                                 "written is kept as big.bin.incomplete)")),
            std::string::npos)
      << body;
  // The report ends with a marker saying why it stopped, and big.bin stays ticked for another try.
  EXPECT_NE(body.find("\n\n*** The Destination is full ***\n" + kTotalRule), std::string::npos) << body;
  EXPECT_TRUE(ticked(*map, kRoot, "big.bin"));
}

// The user's files come first and the system's after them, wherever they lie,
// so a system file too large for the Destination leaves the user's files whole.
TEST(RecoverCommand, SystemFilesComeAfterEveryUserFile) {
  // root: $Log (system), photo.jpg, $Extend/ (system){$Quota}, Docs/{a.txt, desktop.ini (system)}
  const uint16_t system = tree::Elem::SYSTEM;
  // Entries take a fifth field of flags; SYSTEM marks $Log, $Extend and desktop.ini.
  const std::map<uint64_t, Dir> dirs{
      {kRoot,
       {KEY_TOP,
        {{1, "$Log", false, 1500, system}, {2, "photo.jpg", false, 1200}, {3, "$Extend", true, 0, system},
         {5, "Docs", true}}}},
      {3, {kRoot, {{4, "$Quota", false, 10}}}},
      {5, {kRoot, {{6, "a.txt", false, 300}, {7, "desktop.ini", false, 50, system}}}},
  };
  struct Case {
    std::set<uint64_t> filling;
    std::vector<std::string> written;
    uint64_t recoveredFiles;
  };
  // Without filling, the user's files are written first and the system files after them, in tree
  // order. When $Log fills the Destination, the run stops on it and the two user files are already
  // whole.
  const Case cases[] = {
      {{}, {"photo.jpg", "Docs/a.txt", "$Log", "$Extend/$Quota", "Docs/desktop.ini"}, 5},
      {{1}, {"photo.jpg", "Docs/a.txt", "$Log.incomplete"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written.back());
    testutil::TempDir parent;
    auto map = std::make_unique<DataMap>(kRoot, dirs);
    // Only $Log has 1500 bytes, enough to fill; every other file holds 100 bytes.
    for (uint64_t address : {1, 2, 4, 6, 7}) map->data[address] = pattern(address == 1 ? 1500 : 100, uint8_t(address));
    map->filling = c.filling;
    map->buildLinks();
    tree::ParserSelect(*map, "").select(kRootEntry, true, nullptr);
    fakes::RecordingInterface ui;
    const tree::RecoverResult result = tree::recoverTicked(*map, parent.path(), ui, options());
    EXPECT_EQ(result.writtenFiles, c.written);
    EXPECT_EQ(result.recovered.files, c.recoveredFiles);
    EXPECT_EQ(result.destinationFull, !c.filling.empty());
    EXPECT_EQ(testutil::readFile(result.folder + "/photo.jpg"), pattern(100, 2));
    EXPECT_EQ(testutil::readFile(result.folder + "/Docs/a.txt"), pattern(100, 6));
  }
}

TEST(RecoverCommand, AnUnexpectedErrorIsShownAndTheReportClosed) {
  testutil::TempDir parent;
  auto map = sampleMap();
  // Reading notes.txt throws; aux and big.bin are already written by then.
  map->throwing = {1};  // notes.txt, after aux and big.bin
  tickSample(*map);
  fakes::RecordingInterface ui;
  testutil::clearLog();
  const tree::RecoverResult result = tree::recoverTicked(*map, parent.path(), ui, options());
  // The exception text is kept in the result, shown once as a plain message rather than a
  // question, and written to the log.
  EXPECT_EQ(result.exceptionText, "DataMap(33)");
  EXPECT_TRUE(result.hadErrors());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_FALSE(ui.messages[0].question);
  EXPECT_EQ(ui.messages[0].text, "Exception: DataMap(33)");
  EXPECT_NE(testutil::logText().find("TreeInterface(230): DataMap(33)\n"), std::string::npos);
  EXPECT_EQ(result.writtenFiles, (std::vector<std::string>{"au_", "big.bin", "big.bin.v1"}));
  EXPECT_TRUE(result.reportWritten);
  // The report is still finished and lists the files written before the throw.
  EXPECT_NE(readText(result.reportPath).find(reportLine("big.bin", 2500, " (split file)")), std::string::npos);
}
