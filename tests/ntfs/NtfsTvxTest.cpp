// The NTFS road through the real tvx: scan, list, information and recovery of
// a volume made by libntfs-3g, intact and with its boot sectors and first MFT
// records gone, alone and on partitioned disks.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "NtfsTreeImage.h"

using namespace ntfstree;

namespace {

std::string slurp(const std::string& path) {
  std::vector<uint8_t> bytes = testutil::readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// A copy of the image with `sectors` (first, count) zeroed.
std::string damagedCopy(const testutil::TempDir& dir, const std::string& name,
                        const std::vector<std::pair<uint64_t, uint64_t>>& sectors,
                        const std::string& from = volume().image()) {
  std::vector<uint8_t> bytes = testutil::readFile(from);
  for (auto [first, count] : sectors)
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(first * 512),
              bytes.begin() + static_cast<std::ptrdiff_t>((first + count) * 512), 0);
  const std::string path = dir.file(name);
  testutil::writeFile(path, bytes);
  return path;
}

uint64_t le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
  return v;
}

}  // namespace

TEST(NtfsTvx, EveryFileStreamAndDeletedFileComesBackWithItsNameAndTime) {
  testutil::TempDir work;
  TvxRun ls = runTvx(work.path(), "ls " + quoted(volume().image()) + " --fs 0");
  ASSERT_EQ(ls.status, 0) << ls.err;
  for (const char* name : {"deep.txt", "Ünïcødé café crème brûlée.txt", "中文文件名と日本語.txt", "streams.txt:zone",
                           "streams.txt:meta", "holes.bin", "gone.bin", "inner.bin", "link to linked.txt"})
    EXPECT_NE(ls.out.find(name), std::string::npos) << name << "\n" << ls.out;
  // A long name with a DOS name beside it is listed once, by its long name.
  EXPECT_NE(ls.out.find("Quarterly report 2011.xlsx"), std::string::npos) << ls.out;
  EXPECT_EQ(ls.out.find("QUARTE~1"), std::string::npos) << ls.out;
  // Deleted files and folders carry their status in the listing; live ones do not.
  std::map<std::string, std::string> lines;
  std::istringstream listing(ls.out);
  for (std::string line; std::getline(listing, line);) lines[line.substr(0, line.find(' '))] = line;
  for (const char* name : {"gone.bin", "inner.bin", "sub"})
    EXPECT_NE(lines[name].find("Deleted: "), std::string::npos) << name << ": " << lines[name];
  EXPECT_EQ(lines["kept.txt"].find("Deleted"), std::string::npos) << lines["kept.txt"];

  TvxRun rec = runTvx(work.path(), "--yes recover " + quoted(volume().image()) + " --fs 0 --hide system --to out");
  ASSERT_EQ(rec.status, 0) << rec.err << rec.out;
  expectSameFiles(volume().expect(), work.file("out"));
  expectSameFiles(volume().deleted(), work.file("out"));
  const std::string report = slurp(work.file("out.txt"));
  EXPECT_NE(report.find("gone.bin"), std::string::npos) << report;
  EXPECT_NE(report.find("inner.bin"), std::string::npos) << report;

  // With the metafiles: those without a DATA stream ($Secure, $Extend/$Quota...)
  // come back empty and count as whole, so a sound volume recovers without errors.
  TvxRun all = runTvx(work.path(), "--yes recover " + quoted(volume().image()) + " --fs 0 --to all");
  ASSERT_EQ(all.status, 0) << all.err << all.out;
  expectSameFiles(volume().expect(), work.file("all"));
  ASSERT_TRUE(std::filesystem::is_regular_file(work.file("all/$Secure")));
  EXPECT_EQ(std::filesystem::file_size(work.file("all/$Secure")), 0u);
  EXPECT_EQ(slurp(work.file("all.txt")).find("with errors"), std::string::npos);
}

TEST(NtfsTvx, DamagedBootSectorsAndMftStartAreRebuiltFromScannedRecords) {
  const std::vector<uint8_t> boot = testutil::readFile(volume().image());
  const uint64_t totalSectors = le(boot, 0x28, 8);
  const uint64_t clusterSectors = boot[0x0D];
  const uint64_t mftLba = le(boot, 0x30, 8) * clusterSectors;
  const uint64_t mirrLba = le(boot, 0x38, 8) * clusterSectors;
  struct Case {
    const char* what;
    std::vector<std::pair<uint64_t, uint64_t>> zeroed;
  };
  const Case cases[] = {
      {"boot sector", {{0, 1}}},
      // Records 0-7: the $MFT's own record and the root directory among them.
      {"first MFT records", {{mftLba, 16}}},
      {"boot sector and first MFT records", {{0, 1}, {mftLba, 16}}},
      {"both boot sectors", {{0, 1}, {totalSectors, 1}}},
      {"both boot sectors and first MFT records", {{0, 1}, {totalSectors, 1}, {mftLba, 16}}},
      // No record 0 anywhere: the scanned records are placed by the numbers they carry.
      {"first MFT records and the $MFTMirr", {{mftLba, 16}, {mirrLba, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::TempDir work;
    const std::string image = damagedCopy(work, "damaged.img", c.zeroed);
    TvxRun scan = runTvx(work.path(), "scan " + quoted(image));
    ASSERT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(scan.out.find("NTFS File System"), std::string::npos) << scan.out;
    TvxRun rec = runTvx(work.path(), "--yes recover " + quoted(image) + " --fs 0 --hide system --to out");
    ASSERT_EQ(rec.status, 0) << rec.err << rec.out;
    expectSameFiles(volume().expect(), work.file("out"));
  }
}

TEST(NtfsTvx, InfoAndViewShowTheRecordAndTheVolume) {
  testutil::TempDir work;
  TvxRun info = runTvx(work.path(), "info " + quoted(volume().image()) + " --fs 0 docs/linked.txt");
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char* text : {"MFT Index: ", "Magic:\t'FILE'", "Type:\tFILE_NAME", "File Name:\t'linked.txt'",
                           "Type:\tSTANDARD_INFORMATION", "$END"})
    EXPECT_NE(info.out.find(text), std::string::npos) << text << "\n" << info.out;
  TvxRun view = runTvx(work.path(), "view " + quoted(volume().image()) + " --fs 0 --component ntfs");
  ASSERT_EQ(view.status, 0) << view.err;
  EXPECT_NE(view.out.find("NTFS Volume"), std::string::npos) << view.out;
}

TEST(NtfsTvx, PrimaryAndLogicalNtfsBesideFatOnOneDisk) {
  testutil::TempDir work;
  ASSERT_EQ(testutil::run(quoted(testutil::fixture("make_ntfs_disk.sh")) + " " + quoted(work.path()) + " " +
                          quoted(volume().builder())),
            0);
  const std::string disk = work.file("disk.img");
  TvxRun scan = runTvx(work.path(), "scan " + quoted(disk));
  ASSERT_EQ(scan.status, 0) << scan.err;
  // One row per volume, in disk order: FAT, primary NTFS, logical NTFS.
  std::vector<std::string> rows;
  std::istringstream lines(scan.out);
  for (std::string line; std::getline(lines, line);)
    if (line.find("File System") != std::string::npos) rows.push_back(line);
  ASSERT_EQ(rows.size(), 3u) << scan.out;
  EXPECT_NE(rows[0].find("FAT16"), std::string::npos) << scan.out;
  EXPECT_EQ(rows[1].rfind("1      NTFS File System   34816 ", 0), 0u) << scan.out;
  EXPECT_EQ(rows[2].rfind("2      NTFS File System   102400 ", 0), 0u) << scan.out;
  for (const auto& [fs, text] : {std::pair<const char*, const char*>{"1", "primary NTFS\n"}, {"2", "logical NTFS\n"}}) {
    SCOPED_TRACE(fs);
    const std::string to = std::string("out") + fs;
    TvxRun rec = runTvx(work.path(), "--yes recover " + quoted(disk) + " --fs " + fs + " --mask where.txt --to " + to);
    ASSERT_EQ(rec.status, 0) << rec.err;
    EXPECT_EQ(slurp(work.file(to + "/where.txt")), text);
  }

  // The logical volume without its extended partition table and both boot
  // sectors: found again from its $MFT and $MFTMirr records; without its
  // first MFT records too: from the copies in $MFTMirr and the numbers the
  // later records carry.
  const std::vector<uint8_t> boot = testutil::readFile(disk);
  const uint64_t mftLba = 102400 + le(boot, 102400 * 512 + 0x30, 8) * boot[102400 * 512 + 0x0D];
  struct Case {
    const char* what;
    std::vector<std::pair<uint64_t, uint64_t>> zeroed;
  };
  const Case cases[] = {
      {"both boot sectors", {{100352, 1}, {102400, 1}, {102400 + 65535, 1}}},
      {"both boot sectors and the first MFT records", {{100352, 1}, {102400, 1}, {102400 + 65535, 1}, {mftLba, 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string damaged = damagedCopy(work, "damaged.img", c.zeroed, disk);
    TvxRun again = runTvx(work.path(), "scan " + quoted(damaged));
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("2      NTFS File System   102400 "), std::string::npos) << again.out;
    testutil::run("rm -rf '" + work.file("lost") + "'*");
    TvxRun rec = runTvx(work.path(), "--yes recover " + quoted(damaged) + " --fs 2 --mask where.txt --to lost");
    ASSERT_EQ(rec.status, 0) << rec.err;
    EXPECT_EQ(slurp(work.file("lost/where.txt")), "logical NTFS\n");
  }
}

// A recovery that writes nothing says why: a volume whose structures give no
// entry at all is not a --path, --mask or filter that matched nothing.
TEST(NtfsTvx, ARecoveryOfNothingSaysWhetherTheVolumeOrTheChoiceIsEmpty) {
  std::vector<uint8_t> bytes = testutil::readFile(volume().image());
  const uint64_t totalSectors = le(bytes, 0x28, 8);
  // A file record of 127 clusters: no record of the volume can be read whole.
  for (uint64_t boot : {uint64_t{0}, totalSectors * 512}) bytes[boot + 0x40] = 127;
  testutil::TempDir work;
  testutil::writeFile(work.file("geometry.img"), bytes);
  struct Case {
    std::string args;
    std::string said;
  };
  const Case cases[] = {
      {"geometry.img --fs 0", "File system 0 shows no file or folder: its structures cannot be read"},
      {quoted(volume().image()) + " --fs 0 --mask nosuch.txt", "No file matches --path, --mask and the filter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    TvxRun rec = runTvx(work.path(), "--yes recover " + c.args + " --to out");
    EXPECT_EQ(rec.status, 1) << rec.err;
    EXPECT_NE(rec.err.find(c.said), std::string::npos) << rec.err;
  }
}
