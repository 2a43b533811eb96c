// The whole road through the real tvx: scan, tree, recovery to a folder,
// over FAT volumes that mtools filled with a known tree. What comes back is
// compared with the files that went in, by hash, name and time.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "TvxRunner.h"
#include "support/TestUtil.h"

namespace {

using HashMap = std::map<std::string, std::string>;  // relative path -> sha256

// A UTF-8 locale with no translation: English texts; UTC so that the times
// FAT keeps read back as stored.
TvxRun tvx(const std::string& workDir, const std::string& args, const std::string& language = "") {
  return runTvx(workDir, "--quiet " + args, "LC_ALL=C.UTF-8 TZ=UTC LANGUAGE=" + language);
}

std::string shellOutput(const std::string& command) {
  int status = -1;
  std::string out = testutil::capture(command, &status);
  EXPECT_EQ(status, 0) << command;
  return out;
}

// Every regular file below root with its content hash; a missing root is empty.
HashMap hashTree(const std::string& root) {
  HashMap hashes;
  std::istringstream lines(shellOutput("cd '" + root +
                                       "' 2>/dev/null && find . -type f -print0 | sort -z | xargs -0 -r sha256sum"
                                       " || true"));
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 68) hashes[line.substr(68)] = line.substr(0, 64);  // "<hash>  ./<path>"
  return hashes;
}

// Every regular file below root with its modification time in seconds.
std::map<std::string, std::string> timeTree(const std::string& root) {
  std::map<std::string, std::string> times;
  std::istringstream lines(shellOutput("cd '" + root + "' && find . -type f -printf '%P\\t%Ts\\n'"));
  for (std::string line; std::getline(lines, line);) {
    size_t tab = line.rfind('\t');
    times[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return times;
}

std::string sha256(const std::string& path) { return shellOutput("sha256sum '" + path + "'").substr(0, 64); }

// The line of a listing or report that starts with an entry's name.
std::string lineOf(const std::string& text, const std::string& name) {
  size_t at = text.find("\n" + name + " ");
  if (at == std::string::npos) return std::string();
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

const char kCjkName[] = "日本語のファイル名.txt";

// One image made by make_fat_tree.sh, with what the recovery should give back.
struct Volume {
  std::unique_ptr<testutil::TempDir> dir = std::make_unique<testutil::TempDir>();
  std::string image;
  std::string imageHash;
  HashMap live;     // the live files by their paths
  HashMap deleted;  // the files mdel removed, by the names the tree gives them
  std::map<std::string, std::string> times;  // the same paths, modification times
  std::map<std::string, uint64_t> sizes;     // deleted files' sizes
};

std::unique_ptr<Volume> makeVolume(const std::string& kind) {
  auto volume = std::make_unique<Volume>();
  const std::string& dir = volume->dir->path();
  const bool floppy = kind == "fat12";
  const std::string script = floppy ? "make_fat_tree.sh" : "make_fat_disk.sh";
  EXPECT_EQ(testutil::run("sh '" + testutil::fixture(script) + "' '" + dir + "' " + kind + " >/dev/null 2>&1"), 0);
  volume->image = dir + (floppy ? "/volume.img" : "/disk.img");
  volume->imageHash = sha256(volume->image);

  const std::map<std::string, std::string> srcTimes = timeTree(dir + "/src");
  for (const auto& [path, hash] : hashTree(dir + "/src")) {
    volume->live[path] = hash;
    volume->times[path] = srcTimes.at(path);
  }
  // mdel leaves a long name whole; a short name loses its first character.
  const std::map<std::string, std::string> deletedNames = {{"GONE.DAT", "#ONE.DAT"},
                                                           {"Deleted long name.bin", "Docs/Deleted long name.bin"}};
  const std::map<std::string, std::string> delTimes = timeTree(dir + "/deleted");
  for (const auto& [path, hash] : hashTree(dir + "/deleted")) {
    const std::string& name = deletedNames.at(path);
    volume->deleted[name] = hash;
    volume->times[name] = delTimes.at(path);
    volume->sizes[name] = testutil::readFile(dir + "/deleted/" + path).size();
  }
  return volume;
}

HashMap merged(const HashMap& a, const HashMap& b) {
  HashMap all = a;
  all.insert(b.begin(), b.end());
  return all;
}

class RecoverEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* kind : {"fat12", "fat16", "fat32"}) volumes()[kind] = makeVolume(kind);
  }
  static void TearDownTestSuite() { volumes().clear(); }
  static std::map<std::string, std::unique_ptr<Volume>>& volumes() {
    static std::map<std::string, std::unique_ptr<Volume>> all;
    return all;
  }
  static const Volume& volume(const std::string& kind) { return *volumes().at(kind); }

  // The Source is only ever read.
  static void expectUntouched(const Volume& v) { EXPECT_EQ(sha256(v.image), v.imageHash) << v.image; }

  testutil::TempDir work_;
};

// The deleted entries show as deleted with a chain that may be theirs.
void expectDeletedListed(const Volume& v, const std::string& listing, const std::string& context) {
  for (const auto& [path, size] : v.sizes) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string line = lineOf(listing, name);
    EXPECT_NE(line.find(" " + std::to_string(size) + " "), std::string::npos) << context << ": " << line;
    EXPECT_NE(line.find("Deleted: Possible FAT"), std::string::npos) << context << ": " << line;
  }
}

TEST_F(RecoverEndToEnd, EveryFileComesBackWholeWithItsNameTimeAndReportLine) {
  for (const char* kind : {"fat12", "fat16", "fat32"}) {
    SCOPED_TRACE(kind);
    const Volume& v = volume(kind);
    TvxRun ls = tvx(work_.path(), "ls '" + v.image + "' --fs 0");
    ASSERT_EQ(ls.status, 0) << ls.err;
    expectDeletedListed(v, ls.out, "ls");
    EXPECT_NE(lineOf(ls.out, "many.bin").find("Valid FAT"), std::string::npos) << ls.out;

    const std::string to = std::string("out-") + kind;
    TvxRun run = tvx(work_.path(), "recover '" + v.image + "' --fs 0 --to " + to);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "./" + to + "\n./" + to + ".txt\n");
    const std::string folder = work_.file(to);
    EXPECT_EQ(hashTree(folder), merged(v.live, v.deleted));
    EXPECT_EQ(timeTree(folder), v.times);
    // Folders are made for files only.
    EXPECT_EQ(testutil::run("test -e '" + folder + "/Empty Folder'"), 1);

    // The report names each file in its folder's block, with size and time.
    std::vector<uint8_t> bytes = testutil::readFile(folder + ".txt");
    const std::string report(bytes.begin(), bytes.end());
    EXPECT_EQ(report.rfind("Recovered Selected Files Report\n", 0), 0u);
    for (const char* heading : {"/", "/Docs", "/Docs/Sub Folder", "/Docs/Sub Folder/Deep", "/Many"})
      EXPECT_NE(report.find(std::string("\nDirectory of ") + heading + "\n\n"), std::string::npos) << heading;
    for (const auto& [path, time] : v.times) {
      std::string name = path.substr(path.find_last_of('/') + 1);
      const std::string line = lineOf(report, name);
      const std::string date = name == "many.bin" ? "12/31/2010 11:59:58pm" : "03/07/2011 10:20:30am";
      EXPECT_NE(line.find(" " + date), std::string::npos) << name << ": " << line;
      EXPECT_EQ(line.find("(recovered with errors)"), std::string::npos) << line;
    }
    EXPECT_NE(report.find("================ Total ================\n\t"), std::string::npos);
    EXPECT_NE(report.find(" - " + std::to_string(v.live.size() + v.deleted.size()) + " file(s)"),
              std::string::npos)
        << report;
    expectUntouched(v);
  }
}

TEST_F(RecoverEndToEnd, CjkNameKeptWhateverTheInterfaceLanguage) {
  const Volume& v = volume("fat32");
  // Japanese picks code page 932; names on the Destination are UTF-8 all the same.
  TvxRun run = tvx(work_.path(), "recover '" + v.image + "' --fs 0 --to out --mask '*.txt' --path /", "ja");
  ASSERT_EQ(run.status, 0) << run.err;
  HashMap got = hashTree(work_.file("out"));
  ASSERT_EQ(got.count(kCjkName), 1u) << ::testing::PrintToString(got);
  EXPECT_EQ(got[kCjkName], v.live.at(kCjkName));
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Lost partition table, lost boot sector: the volume is rebuilt from what
// the scan finds, and the files, the deleted ones too, come back the same.
TEST_F(RecoverEndToEnd, FilesComeBackAfterTheMbrOrTheBootSectorIsZeroed) {
  struct Case {
    const char* name;
    const char* kind;
    std::vector<uint64_t> zeroedLbas;
  };
  const Case cases[] = {
      {"FAT16, MBR zeroed", "fat16", {0}},
      {"FAT32, MBR zeroed", "fat32", {0}},
      {"FAT16, boot sector zeroed", "fat16", {2048}},
      {"FAT32, boot sector zeroed", "fat32", {2048}},
      {"FAT32, MBR and boot sector zeroed", "fat32", {0, 2048}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Volume& v = volume(c.kind);
    const std::string image = work_.file("damaged.img");
    ASSERT_EQ(testutil::run("cp '" + v.image + "' '" + image + "'"), 0);
    for (uint64_t lba : c.zeroedLbas)
      ASSERT_EQ(testutil::run("dd if=/dev/zero of='" + image + "' bs=512 count=1 conv=notrunc status=none seek=" +
                              std::to_string(lba)),
                0);
    const std::string damagedHash = sha256(image);

    // The volume is found where its partition began, whatever its reserved area.
    TvxRun scan = tvx(work_.path(), "--format json scan '" + image + "'");
    ASSERT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(scan.out.find("\"index\": 0, \"kind\": \"FAT\", \"variant\": \"" + upper(c.kind) +
                            "\", \"startLba\": 2048"),
              std::string::npos)
        << scan.out;

    TvxRun ls = tvx(work_.path(), "ls '" + image + "' --fs 0 --only deleted");
    ASSERT_EQ(ls.status, 0) << ls.err;
    expectDeletedListed(v, ls.out, "ls --only deleted");

    TvxRun deleted = tvx(work_.path(), "recover '" + image + "' --fs 0 --to deleted --only deleted");
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_EQ(hashTree(work_.file("deleted")), v.deleted);
    TvxRun all = tvx(work_.path(), "recover '" + image + "' --fs 0 --to all");
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(hashTree(work_.file("all")), merged(v.live, v.deleted));

    EXPECT_EQ(sha256(image), damagedHash);
    ASSERT_EQ(testutil::run("rm -rf '" + work_.path() + "'/deleted* '" + work_.path() + "'/all* '" + image + "'"),
              0);
  }
}

TEST_F(RecoverEndToEnd, PathMaskAndStatusFilterSelectWhatTheyName) {
  const Volume& v = volume("fat32");
  const HashMap all = merged(v.live, v.deleted);
  std::set<std::string> live, deleted, manyTeens;
  for (const auto& entry : v.live) live.insert(entry.first);
  for (const auto& entry : v.deleted) deleted.insert(entry.first);
  manyTeens.insert("Many/Long entry name number 1.txt");
  for (int i = 10; i <= 19; ++i) manyTeens.insert("Many/Long entry name number " + std::to_string(i) + ".txt");
  struct Case {
    std::string args;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      // A folder keeps its place in the tree; its deleted file comes along.
      {"--path Docs",
       {"Docs/README.TXT", "Docs/Deleted long name.bin", "Docs/Sub Folder/two clusters.bin",
        "Docs/Sub Folder/Deep/leaf.txt"}},
      {"--path '/Docs/Sub Folder' --mask '*.txt'", {"Docs/Sub Folder/Deep/leaf.txt"}},
      // Masks ignore case and reach into every folder below the path.
      {"--mask '*.TXT' --path Docs", {"Docs/README.TXT", "Docs/Sub Folder/Deep/leaf.txt"}},
      {"--mask '*.bin'",
       {"one.bin", "many.bin", "Docs/Deleted long name.bin", "Docs/Sub Folder/two clusters.bin"}},
      {"--only deleted", deleted},
      {"--hide deleted", live},
      {"--hide deleted --path Many --mask 'Long entry name number 1*'", manyTeens},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    TvxRun run = tvx(work_.path(), "recover '" + v.image + "' --fs 0 --to out " + c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    HashMap expected;
    for (const std::string& path : c.expected) expected[path] = all.at(path);
    EXPECT_EQ(hashTree(work_.file("out")), expected);
    ASSERT_EQ(testutil::run("rm -rf '" + work_.file("out") + "' '" + work_.file("out.txt") + "'"), 0);
  }

  // The listing obeys the same words.
  TvxRun hidden = tvx(work_.path(), "ls '" + v.image + "' --fs 0 --hide deleted");
  ASSERT_EQ(hidden.status, 0) << hidden.err;
  EXPECT_NE(hidden.out.find("[Hide] Deleted Files"), std::string::npos);
  EXPECT_EQ(hidden.out.find("Deleted: "), std::string::npos) << hidden.out;
  EXPECT_NE(lineOf(hidden.out, "leaf.txt"), "");
  TvxRun only = tvx(work_.path(), "ls '" + v.image + "' --fs 0 --only deleted --path Docs");
  ASSERT_EQ(only.status, 0) << only.err;
  EXPECT_EQ(lineOf(only.out, "README.TXT"), "");
  EXPECT_NE(lineOf(only.out, "Deleted long name.bin"), "");
  EXPECT_EQ(lineOf(only.out, "#ONE.DAT"), "");  // outside --path
  expectUntouched(v);
}

TEST_F(RecoverEndToEnd, SecondRecoveryIntoTheSameFolderKeepsBothCopies) {
  const Volume& v = volume("fat16");
  TvxRun first = tvx(work_.path(), "recover '" + v.image + "' --fs 0 --to out --path Docs");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<uint8_t> firstReport = testutil::readFile(work_.file("out.txt"));
  TvxRun second = tvx(work_.path(), "recover '" + v.image + "' --fs 0 --to out --path Docs");
  ASSERT_EQ(second.status, 0) << second.err;
  // The folder is reused; the report beside it is not overwritten.
  EXPECT_EQ(second.out, "./out\n./out-1.txt\n");
  EXPECT_EQ(testutil::readFile(work_.file("out.txt")), firstReport);

  const HashMap all = merged(v.live, v.deleted);
  HashMap expected;
  for (const char* path : {"Docs/README.TXT", "Docs/Deleted long name.bin", "Docs/Sub Folder/two clusters.bin",
                           "Docs/Sub Folder/Deep/leaf.txt"}) {
    std::string copy = path;
    copy.insert(copy.rfind('.'), "-1");
    expected[path] = expected[copy] = all.at(path);
  }
  EXPECT_EQ(hashTree(work_.file("out")), expected);
}

TEST_F(RecoverEndToEnd, SizeLimitSplitsAFileIntoVolumesThatJoinToTheOriginal) {
  // A file of two and a half MiB under the smallest limit tvx takes (1 MiB):
  // two full volumes and a short one.
  testutil::TempDir dir;
  const std::string image = dir.file("split.img");
  const std::string big = dir.file("BIG.BIN");
  shellOutput("head -c $((5 * 524288 + 123)) /dev/urandom >'" + big + "' && truncate -s 16M '" + image +
              "' && mkfs.vfat -F 16 '" + image + "' >/dev/null && mcopy -i '" + image + "' '" + big + "' ::/");
  TvxRun run = tvx(work_.path(), "recover '" + image + "' --fs 0 --to out --mask BIG.BIN --size-limit 1048576");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string base = work_.file("out/BIG.BIN");
  EXPECT_EQ(shellOutput("cd '" + work_.file("out") + "' && ls"), "BIG.BIN\nBIG.BIN.v1\nBIG.BIN.v2\n");
  EXPECT_EQ(testutil::readFile(base + ".v1").size(), 1048576u);
  EXPECT_EQ(testutil::readFile(base + ".v2").size(), 524288u + 123);
  EXPECT_EQ(shellOutput("cat '" + base + "' '" + base + "'.v[1-2] | sha256sum").substr(0, 64), sha256(big));
  std::vector<uint8_t> report = testutil::readFile(work_.file("out.txt"));
  EXPECT_NE(lineOf(std::string(report.begin(), report.end()), "BIG.BIN").find("(split file)"), std::string::npos);
  EXPECT_NE(run.err.find("Some files have been split into volumes."), std::string::npos) << run.err;

  // A limit below 1 MiB would scatter a file into countless pieces: a usage error.
  TvxRun tiny = tvx(work_.path(), "recover '" + image + "' --fs 0 --to small --size-limit 1");
  EXPECT_EQ(tiny.status, 2);
  EXPECT_NE(tiny.err.find("--size-limit must be at least 1048576 bytes."), std::string::npos) << tiny.err;
  EXPECT_EQ(testutil::run("test -e '" + work_.file("small") + "'"), 1);
}

TEST_F(RecoverEndToEnd, RefusedCallsCreateNothingAndSayWhy) {
  const Volume& v = volume("fat32");
  struct Case {
    std::string args;
    int status;
    std::string errorPart;
  };
  const Case cases[] = {
      // Words of another tree's kind, or of none.
      {"--fs 0 --only found", 2, "--only found: does not apply"},
      {"--fs 0 --hide possible", 2, "--hide possible: does not apply"},
      {"--fs 0 --only everything", 2, "unknown filter word: everything"},
      {"", 2, "--fs is missing"},
      {"--fs 1", 1, "There is no file system 1"},
      {"--fs 0 --path Nowhere", 1, "Nowhere: no such file or folder"},
      {"--fs 0 --path Docs/README.TXT/x", 1, "no such file or folder"},
      // Nothing matches: the hint, and no folder.
      {"--fs 0 --mask '*.none'", 1, "nothing was recovered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    TvxRun run = tvx(work_.path(), "recover '" + v.image + "' " + c.args + " --to out");
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(testutil::run("test -e '" + work_.file("out") + "' || test -e '" + work_.file("out.txt") + "'"), 1);
  }
  expectUntouched(v);
}

}  // namespace
