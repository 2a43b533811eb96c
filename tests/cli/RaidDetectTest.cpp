// tvx raid-detect over disk sets cut by the reference splitter from real
// FAT32 and NTFS volumes and a partitioned disk (every RAID5 layout, RAID0 and
// JBOD, block sizes 4 KiB to 512 KiB, 3 to 5 members), the members given in
// shuffled order: the line it prints names the level, layout, order and block
// size the set was made with, and reads back to the volume's own tree. md
// superblocks, when the members carry them, give the line; hostile member
// lists get a sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/MdSuperblockBytes.h"
#include "support/TestUtil.h"
#include "TvxRunner.h"

namespace {

// Whole 512 KiB stripes for 2, 3 and 4 data members.
constexpr uint64_t kImageMiB = 36;
// Folders and files spread over the whole volume, so every block of every
// member holds some of its structures.
constexpr int kFolders = 80;

class RaidDetectCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = std::make_unique<testutil::TempDir>(); }
  static void TearDownTestSuite() {
    dir_.reset();
    references_.clear();
  }

  // Makes a volume the first time a test asks for it, with its listing as
  // the reference; false when the tools failed.
  static bool makeVolume(const std::string& name) {
    if (references_.count(name)) return true;
    const std::string image = dir_->file(name + ".img");
    const std::string f = dir_->file("f.bin");
    std::string script = "set -e; ";
    if (name == "fat32") {
      script += "truncate -s " + std::to_string(kImageMiB) + "M '" + image +
                "'; /usr/sbin/mkfs.fat -F 32 -s 1 -n RAIDSET '" + image + "' >/dev/null; for i in $(seq 10 " +
                std::to_string(9 + kFolders) + "); do mmd -i '" + image + "' ::/D$i; head -c 400000 /dev/urandom >'" +
                f + "'; mcopy -i '" + image + "' '" + f + "' ::/D$i/F$i.BIN; done";
    } else if (name == "ntfs") {
      // Files enough that the file records span several blocks.
      script += "truncate -s 24M '" + image + "'; mkntfs -F -Q -q -s 512 -c 4096 -L RAIDSET '" + image +
                "' >/dev/null 2>&1; for i in $(seq 10 69); do head -c 200000 /dev/urandom >'" + f + "'; ntfscp -q '" +
                image + "' '" + f + "' /F$i.BIN >/dev/null 2>&1; done";
    } else {
      // An MBR and the FAT32 volume in its one partition.
      if (!makeVolume("fat32")) return false;
      script += "truncate -s 39M '" + image + "'; echo 'start=2048, type=c' | /usr/sbin/sfdisk -q '" + image +
                "'; dd if='" + dir_->file("fat32.img") + "' of='" + image + "' bs=1M seek=1 conv=notrunc status=none";
    }
    if (testutil::run("bash -c \"" + escaped(script) + "\"") != 0) return false;
    const TvxRun reference = runTvx(dir_->path(), "--quiet ls '" + image + "' --quick --fs 0");
    if (reference.status != 0) return false;
    references_[name] = listing(reference.out);
    return true;
  }

  static std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) out += (c == '"' || c == '$' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return out;
  }

  // A listing from its first entry on: the heading names the Source and the hour.
  static std::string listing(const std::string& out) {
    const size_t at = out.find("-- Name");
    return at == std::string::npos ? out : out.substr(at);
  }

  // The line after "--driver '" on the first such line of the output.
  static std::string driverLine(const std::string& out) {
    const size_t at = out.find("--driver '");
    if (at == std::string::npos) return "";
    const size_t start = at + 10;
    return out.substr(start, out.find("'\n", start) - start);
  }

  // Lays the image out with the splitter; returns the member paths in set order.
  static std::vector<std::string> split(const std::string& name, const std::string& level, const std::string& layout,
                                        uint64_t block, int members, const std::string& volume = "fat32") {
    EXPECT_TRUE(makeVolume(volume)) << volume;
    const std::string image = dir_->file(name + "-set.img");
    const std::string prefix = dir_->file(name + "-m");
    const uint64_t stripe = block * (level == "raid5" ? members - 1 : members);
    const uint64_t bytes = testutil::readFile(dir_->file(volume + ".img")).size();
    const uint64_t padded = stripe ? (bytes + stripe - 1) / stripe * stripe : bytes;
    std::string args = level == "raid5"   ? "raid5 " + layout + " " + std::to_string(block) + " "
                       : level == "raid0" ? "raid0 " + std::to_string(block) + " "
                                          : "jbod ";
    args += std::to_string(members) + " '" + image + "' '" + prefix + "'";
    EXPECT_EQ(testutil::run("cp '" + dir_->file(volume + ".img") + "' '" + image + "' && truncate -s " +
                            std::to_string(padded) + " '" + image + "' && " + testutil::fixture("split_raid.py") +
                            " " + args + " && rm '" + image + "'"),
              0);
    std::vector<std::string> paths;
    for (int i = 0; i < members; ++i) paths.push_back(prefix + std::to_string(i));
    return paths;
  }

  static std::string joined(const std::vector<std::string>& paths, const char* separator, bool quoted) {
    std::string out;
    for (const std::string& p : paths) out += (out.empty() ? "" : separator) + (quoted ? "'" + p + "'" : p);
    return out;
  }

  // The line read back gives the volume's own tree.
  static void readsBack(const std::string& line, const std::string& volume = "fat32") {
    const TvxRun run = runTvx(dir_->path(), "--quiet --driver '" + line + "' ls raid --quick --fs 0");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(listing(run.out), references_[volume]);
  }

  static std::unique_ptr<testutil::TempDir> dir_;
  static std::map<std::string, std::string> references_;
};
std::unique_ptr<testutil::TempDir> RaidDetectCommand::dir_;
std::map<std::string, std::string> RaidDetectCommand::references_;

}  // namespace

TEST_F(RaidDetectCommand, NamesHowEachSetWasMadeFromShuffledMembers) {
  struct Case {
    const char* level;
    const char* layout;
    uint64_t block;
    int members;
    const char* volume = "fat32";
    uint64_t lead = 0;  // bytes in front of the set's data on every member
  };
  const Case cases[] = {
      {"raid5", "left-symmetric", 4096, 3, "ntfs"},    {"raid5", "right-asymmetric", 65536, 4, "ntfs"},
      {"raid0", "", 131072, 4, "ntfs"},          {"raid5", "left-asymmetric", 32768, 4, "disk"},
      {"raid5", "left-asymmetric", 4096, 3},     {"raid5", "left-symmetric", 524288, 5},
      {"raid5", "right-asymmetric", 16384, 4},   {"raid5", "right-symmetric", 131072, 5},
      {"raid5", "left-symmetric", 8192, 4},      {"raid5", "right-symmetric", 32768, 3},
      {"raid5", "left-asymmetric", 262144, 4},   {"raid5", "right-asymmetric", 65536, 3},
      {"raid0", "", 4096, 5},                    {"raid0", "", 524288, 3},
      {"jbod", "", 0, 4},                        {"raid5", "right-symmetric", 16384, 3, "fat32", 65536},
  };
  std::mt19937 shuffler(16);
  for (const Case& c : cases) {
    const std::string name = std::string(c.volume) + "-" + c.level + "-" + c.layout + "-" +
                             std::to_string(c.block) + "-" + std::to_string(c.members) + "-" + std::to_string(c.lead);
    SCOPED_TRACE(name);
    const std::vector<std::string> paths = split(name, c.level, c.layout, c.block, c.members, c.volume);
    for (const std::string& p : paths) {
      std::vector<uint8_t> member(c.lead, 0);
      const std::vector<uint8_t> data = testutil::readFile(p);
      member.insert(member.end(), data.begin(), data.end());
      if (c.lead) testutil::writeFile(p, member);
    }
    std::vector<std::string> given = paths;
    while (given == paths) std::shuffle(given.begin(), given.end(), shuffler);

    const TvxRun run = runTvx(dir_->path(), "--quiet raid-detect " + joined(given, " ", true));
    ASSERT_EQ(run.status, 0) << run.err;
    std::string expected = "id=raid|type=" + std::string(c.level);
    if (*c.layout) expected += "|layout=" + std::string(c.layout);
    if (c.block) expected += "|blockSize=" + std::to_string(c.block);
    if (c.lead) expected += "|memberOffset=" + std::to_string(c.lead);
    expected += "|components=" + joined(paths, ",", false);
    EXPECT_EQ(driverLine(run.out), expected) << run.out;
    const std::string volume = c.volume;
    EXPECT_NE(run.out.find(volume == "ntfs"   ? "NTFS file system: "
                           : volume == "disk" ? "FAT32 file system behind a partition table"
                                              : "FAT32 file system: "),
              std::string::npos)
        << run.out;
    readsBack(driverLine(run.out), c.volume);
    for (const std::string& p : paths) std::remove(p.c_str());
  }
}

TEST_F(RaidDetectCommand, MdSuperblocksGiveTheLine) {
  struct Case {
    const char* version;
    const char* layout;  // the splitter's name
    uint32_t mdLayout;   // md's number for it
  };
  const Case cases[] = {{"1.2", "left-symmetric", 2}, {"0.90", "right-asymmetric", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const int members = 3;
    const uint64_t block = 65536;
    const std::vector<std::string> paths = split(std::string("md") + c.version, "raid5", c.layout, block, members);
    const bool old = std::string(c.version) == "0.90";
    for (int i = 0; i < members; ++i) {
      std::vector<uint8_t> data = testutil::readFile(paths[i]);
      testutil::MdMember m;
      m.level = 5;
      m.layout = c.mdLayout;
      m.chunkBytes = block;
      m.raidDisks = members;
      m.role = i;
      m.dataBytes = data.size();
      std::vector<uint8_t> member;
      if (old) {
        // Data from the start; the copy in the last whole 64 KiB.
        member = data;
        member.resize(data.size() + 65536);
        const std::vector<uint8_t> sb = testutil::mdSuperblock090(m);
        std::copy(sb.begin(), sb.end(), member.begin() + data.size());
      } else {
        m.dataOffset = 1 << 20;
        m.superOffset = 4096;
        member.assign(m.dataOffset, 0);
        const std::vector<uint8_t> sb = testutil::mdSuperblock1(m);
        std::copy(sb.begin(), sb.end(), member.begin() + 4096);
        member.insert(member.end(), data.begin(), data.end());
      }
      testutil::writeFile(paths[i], member);
    }
    const std::vector<std::string> given = {paths[2], paths[0], paths[1]};
    const TvxRun run = runTvx(dir_->path(), "--quiet raid-detect " + joined(given, " ", true));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(std::string("md superblocks, version ") + c.version), std::string::npos) << run.out;
    const std::string memberData = std::to_string((kImageMiB << 20) / (members - 1));
    const std::string expected = std::string("id=raid|type=raid5|layout=") + c.layout + "|blockSize=65536" +
                                 (old ? "" : "|memberOffset=1048576") + "|memberSize=" + memberData +
                                 "|components=" + joined(paths, ",", false);
    EXPECT_EQ(driverLine(run.out), expected) << run.out;
    readsBack(driverLine(run.out));
    // The JSON form carries the same line.
    const TvxRun json = runTvx(dir_->path(), "--quiet --format json raid-detect " + joined(given, " ", true));
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"driver\": \"" + expected + "\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"confidence\": 100"), std::string::npos) << json.out;
  }
}

TEST_F(RaidDetectCommand, HostileMemberListsGetASentence) {
  const std::vector<std::string> set = split("hostile", "raid5", "left-symmetric", 16384, 3);
  const std::string noise = dir_->file("noise-");
  ASSERT_EQ(testutil::run("head -c 3145728 /dev/urandom >'" + noise + "0' && head -c 1048576 /dev/urandom >'" +
                          noise + "1' && head -c 2097152 /dev/urandom >'" + noise + "2' && : >'" + noise +
                          "empty' && ln -s '" + set[0] + "' '" + dir_->file("alias") + "'"),
            0);
  const std::string a = "'" + set[0] + "' ", b = "'" + set[1] + "' ", c = "'" + set[2] + "' ";
  struct Case {
    const char* name;
    std::string args;
    const char* says;
  };
  const Case cases[] = {
      {"one member", a, "at least two members"},
      {"a member twice", a + b + a, "is named twice"},
      {"one file under two names", a + b + "'" + dir_->file("alias") + "'", "same file as another member"},
      {"noise of different sizes", "'" + noise + "0' '" + noise + "1' '" + noise + "2'", "cannot be told"},
      {"an empty member", a + b + "'" + noise + "empty'", "no whole sector"},
      {"no such member", a + b + "'" + dir_->file("absent") + "'", "absent"},
      {"a name no driver line can hold", a + b + "'" + dir_->file("a,b") + "'", "comma or a bar"},
  };
  for (const Case& hostile : cases) {
    SCOPED_TRACE(hostile.name);
    const TvxRun run = runTvx(dir_->path(), "--quiet raid-detect " + hostile.args);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(hostile.says), std::string::npos) << run.err;
  }

  // A member cut short still lines up; the set is read as far as the shortest member.
  ASSERT_EQ(testutil::run("truncate -s -1M '" + set[1] + "'"), 0);
  const TvxRun run = runTvx(dir_->path(), "--quiet raid-detect " + c + a + b);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(driverLine(run.out),
            "id=raid|type=raid5|layout=left-symmetric|blockSize=16384|components=" + joined(set, ",", false));
  EXPECT_NE(run.out.find("the members differ in size"), std::string::npos) << run.out;
}
