// File-system discovery through the real tvx program, over disks and volumes
// made by the real tools and then damaged the way disks are damaged: a wiped
// MBR, a wiped boot sector, a quick format over an older volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include "TvxRunner.h"
#include "support/TestUtil.h"

namespace {

TvxRun tvx(const testutil::TempDir& dir, const std::string& args) { return runTvx(dir.path(), "--quiet " + args); }

using Expected = std::map<std::string, std::string>;

// Runs a fixture script into dir and returns its expected.txt as key=value pairs.
Expected makeFixture(const testutil::TempDir& dir, const std::string& script) {
  EXPECT_EQ(testutil::run("'" + testutil::fixture(script) + "' '" + dir.path() + "' >/dev/null 2>&1"), 0);
  Expected expected;
  std::istringstream lines(testutil::capture("cat '" + dir.file("expected.txt") + "'"));
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) expected[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return expected;
}

// "part2=18432 69632 c" -> the partition's start or size.
std::string partField(const Expected& expected, const std::string& part, int field) {
  std::istringstream words(expected.at(part));
  std::string word;
  for (int i = 0; i <= field; ++i) words >> word;
  return word;
}

// A sparse copy of an image with sectors [lba, lba + count) zeroed.
std::string damagedCopy(const testutil::TempDir& dir, const std::string& image, const std::string& name,
                        const std::vector<std::pair<std::string, int>>& zeroed) {
  std::string copy = dir.file(name);
  std::string script = "cp --sparse=always '" + image + "' '" + copy + "'";
  for (const auto& [lba, count] : zeroed)
    script += " && dd if=/dev/zero of='" + copy + "' bs=512 seek=" + lba + " count=" + std::to_string(count) +
              " conv=notrunc status=none";
  EXPECT_EQ(testutil::run(script), 0);
  return copy;
}

std::string sha256(const std::string& path) {
  return testutil::capture("sha256sum < '" + path + "'");
}

// The Select Partition rows of `tvx scan` as "VARIANT START SECTORS".
std::vector<std::string> textRows(const std::string& out) {
  std::vector<std::string> rows;
  std::regex row(R"(^\d+ +(\S+) File System +(\d+) +(\d+) )");
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row)) rows.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
  }
  return rows;
}

// The same from `--format json`, with the kind word in front.
std::vector<std::string> jsonRows(const std::string& out) {
  std::vector<std::string> rows;
  std::regex row(R"re("kind": "(\w+)", "variant": "(\w+)", "startLba": (\d+), "sectors": (\d+))re");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), row); it != std::sregex_iterator(); ++it)
    rows.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str());
  return rows;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The four volumes of make_discovery_disk.sh, in LBA order. A FAT row is as
// large as its boot sector says (mkfs rounds to whole tracks, so less than
// the partition); the NTFS row counts its backup boot sector too.
std::vector<std::string> diskVolumes(const Expected& e) {
  return {"FAT16 " + partField(e, "part1", 0) + " " + e.at("fat16.total"),
          "FAT32 " + partField(e, "part2", 0) + " " + e.at("fat32.total"),
          "NTFS " + partField(e, "part3", 0) + " " + partField(e, "part3", 1),
          "FAT12 " + partField(e, "part5", 0) + " " + e.at("fat12.total")};
}

}  // namespace

TEST(Discovery, IntactDiskListsEachVolumeOnceInTextJsonAndASavedScan) {
  testutil::TempDir dir;
  Expected e = makeFixture(dir, "make_discovery_disk.sh");
  std::string disk = dir.file("disk.img");
  std::string saved = dir.file("scan.bin");

  TvxRun text = tvx(dir, "scan --save '" + saved + "' '" + disk + "'");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(textRows(text.out), diskVolumes(e)) << text.out;

  TvxRun json = tvx(dir, "--format json scan --load '" + saved + "' --sectors 0 '" + disk + "'");
  ASSERT_EQ(json.status, 0) << json.err;
  std::vector<std::string> expectedJson;
  for (const std::string& row : diskVolumes(e)) expectedJson.push_back((row[0] == 'N' ? "NTFS " : "FAT ") + row);
  EXPECT_EQ(jsonRows(json.out), expectedJson) << json.out;

  // A loaded scan is the scan: the same counters and the same list, without reading again.
  TvxRun loaded = tvx(dir, "scan --load '" + saved + "' --sectors 0 '" + disk + "'");
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(loaded.out, text.out);

  // Without the filters the boot-sector copies read the other way round stay
  // as weak volumes: the FAT32 boot at its start taken for the backup of a
  // volume 6 sectors earlier, its backup taken for a volume 6 sectors later,
  // the NTFS boot taken for the backup of a volume ending there, and the NTFS
  // backup for a volume of its own (cut at the end of the disk).
  TvxRun all = tvx(dir, "--no-filter scan --load '" + saved + "' --sectors 0 '" + disk + "'");
  ASSERT_EQ(all.status, 0) << all.err;
  long fat32 = std::stol(partField(e, "part2", 0));
  long ntfs = std::stol(partField(e, "part3", 0)), ntfsSectors = std::stol(partField(e, "part3", 1));
  long diskEnd = std::stol(e.at("disk_sectors"));
  std::vector<std::string> weak = {
      "FAT32 " + std::to_string(fat32 - 6) + " " + e.at("fat32.total"),
      "FAT32 " + std::to_string(fat32 + 6) + " " + e.at("fat32.total"),
      "NTFS " + std::to_string(ntfs - (ntfsSectors - 1)) + " " + std::to_string(ntfsSectors),
      "NTFS " + std::to_string(ntfs + ntfsSectors - 1) + " " + std::to_string(diskEnd - (ntfs + ntfsSectors - 1))};
  std::vector<std::string> expectedAll = diskVolumes(e);
  expectedAll.insert(expectedAll.end(), weak.begin(), weak.end());
  std::sort(expectedAll.begin(), expectedAll.end(), [](const std::string& a, const std::string& b) {
    return std::stol(a.substr(a.find(' '))) < std::stol(b.substr(b.find(' ')));
  });
  EXPECT_EQ(textRows(all.out), expectedAll) << all.out;
}

TEST(Discovery, WipedMbrIsRebuiltAroundTheSameVolumes) {
  testutil::TempDir dir;
  Expected e = makeFixture(dir, "make_discovery_disk.sh");
  std::string disk = damagedCopy(dir, dir.file("disk.img"), "nombr.img", {{"0", 1}});
  std::string before = sha256(disk);
  std::string saved = dir.file("scan.bin");

  TvxRun scan = tvx(dir, "scan --save '" + saved + "' '" + disk + "'");
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_EQ(textRows(scan.out), diskVolumes(e)) << scan.out;
  EXPECT_EQ(scan.out.rfind("Partition tables: 1 ", 0), 0u) << "only the EBR is left: " << scan.out;

  // The rebuilt MBR: the three primaries and the extended partition, against an empty sector.
  TvxRun mbr = tvx(dir, "view --load '" + saved + "' --sectors 0 --fs 1 --component partition-table '" + disk + "'");
  ASSERT_EQ(mbr.status, 0) << mbr.err;
  size_t changed = mbr.out.find("Changed from:");
  ASSERT_NE(changed, std::string::npos) << mbr.out;
  std::string rebuilt = mbr.out.substr(0, changed), old = mbr.out.substr(changed);
  EXPECT_TRUE(contains(rebuilt, "LBA=0)")) << rebuilt;
  const std::string entries[] = {
      partField(e, "part1", 0) + " (", partField(e, "part2", 0) + " (", partField(e, "part3", 0) + " (",
      partField(e, "part4", 0) + " ("};
  for (const std::string& start : entries) EXPECT_TRUE(contains(rebuilt, start)) << start << "\n" << rebuilt;
  EXPECT_TRUE(contains(rebuilt, " Win95X ")) << rebuilt;
  EXPECT_TRUE(contains(rebuilt, "Sector Signature: aa55h")) << rebuilt;
  size_t unused = 0;
  for (size_t at = old.find(" No Unused "); at != std::string::npos; at = old.find(" No Unused ", at + 1)) ++unused;
  EXPECT_EQ(unused, 4u) << old;
  EXPECT_TRUE(contains(old, "Sector Signature: 0000h")) << old;

  // The logical drive is described by the EBR that survived, relative to it.
  TvxRun ebr = tvx(dir, "view --load '" + saved + "' --sectors 0 --fs 3 --component partition-table '" + disk + "'");
  ASSERT_EQ(ebr.status, 0) << ebr.err;
  EXPECT_TRUE(contains(ebr.out, "LBA=" + partField(e, "part4", 0) + ")")) << ebr.out;
  long relative = std::stol(partField(e, "part5", 0)) - std::stol(partField(e, "part4", 0));
  EXPECT_TRUE(std::regex_search(ebr.out, std::regex("0  No FAT 12 .* " + std::to_string(relative) + " .* " +
                                                    e.at("fat12.total") + " ")))
      << ebr.out;

  EXPECT_EQ(sha256(disk), before);
}

TEST(Discovery, Fat32WithoutItsBootSectorIsRebuiltAndItsFilesRecovered) {
  testutil::TempDir dir;
  Expected e = makeFixture(dir, "make_discovery_disk.sh");
  std::string fat32 = partField(e, "part2", 0);
  std::string disk = damagedCopy(dir, dir.file("disk.img"), "noboot.img", {{fat32, 1}});
  std::string before = sha256(disk);
  std::string saved = dir.file("scan.bin");

  TvxRun scan = tvx(dir, "scan --save '" + saved + "' '" + disk + "'");
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_EQ(textRows(scan.out), diskVolumes(e)) << scan.out;
  const std::string load = "--load '" + saved + "' --sectors 0 --fs 1 '" + disk + "' ";

  // The boot sector as mkfs wrote it, every value now marked as rebuilt.
  TvxRun boot = tvx(dir, "view " + load + "--component boot");
  ASSERT_EQ(boot.status, 0) << boot.err;
  for (const std::string& line : {"Sectors Per Cluster: " + e.at("fat32.spc") + " (Changed from 0)",
                                  "Reserved Sectors: " + e.at("fat32.reserved") + " (Changed from 0)",
                                  "Sectors Per FAT (FAT32): " + e.at("fat32.fatsize") + " (Changed from 0)",
                                  "Total Sectors (32): " + e.at("fat32.total") + " (Changed from 0)",
                                  "Hidden Sectors: " + fat32 + " (Changed from 0)",
                                  std::string("Root Cluster (FAT32): 2 (Changed from 0)")})
    EXPECT_TRUE(contains(boot.out, line + "\n")) << line << "\n" << boot.out;

  TvxRun ls = tvx(dir, "ls " + load);
  ASSERT_EQ(ls.status, 0) << ls.err;
  for (const char* entry : {"Numbers.txt", "Random bytes.bin", "Deep Folder", "Inner note.txt"})
    EXPECT_TRUE(contains(ls.out, entry)) << entry << "\n" << ls.out;
  EXPECT_TRUE(contains(ls.out, "3 file(s) 1 folder(s)")) << ls.out;

  TvxRun recover = tvx(dir, "recover " + load + "--to '" + dir.file("out") + "'");
  ASSERT_EQ(recover.status, 0) << recover.err;
  EXPECT_EQ(testutil::run("diff -r '" + dir.file("files") + "' '" + dir.file("out") + "'"), 0);

  EXPECT_EQ(sha256(disk), before);
}

TEST(Discovery, NtfsWithoutItsBootSectorIsFoundFromTheBackupAtItsEnd) {
  testutil::TempDir dir;
  Expected disk = makeFixture(dir, "make_discovery_disk.sh");
  testutil::TempDir volumes;
  Expected vol = makeFixture(volumes, "make_discovery_volumes.sh");
  std::string ntfs = partField(disk, "part3", 0), ntfsSectors = partField(disk, "part3", 1);
  struct Case {
    const char* what;
    std::string image;
    std::string row;
  };
  const Case cases[] = {
      // No MBR either: nothing but the backup and the $MFT records tell where the volume is.
      {"partitioned", damagedCopy(dir, dir.file("disk.img"), "ntfs-disk.img", {{"0", 1}, {ntfs, 1}}),
       "NTFS " + ntfs + " " + ntfsSectors},
      // A bare volume image whose first sector is gone is still that volume, not a disk.
      {"volume", damagedCopy(volumes, volumes.file("ntfs.img"), "ntfs-volume.img", {{"0", 1}}),
       "NTFS 0 " + vol.at("ntfs.sectors")},
  };
  for (const Case& c : cases) {
    std::string before = sha256(c.image);
    std::string saved = dir.file(std::string(c.what) + ".bin");
    TvxRun scan = tvx(dir, "scan --save '" + saved + "' '" + c.image + "'");
    ASSERT_EQ(scan.status, 0) << c.what << ": " << scan.err;
    std::vector<std::string> rows = textRows(scan.out);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), c.row), 1) << c.what << ": " << scan.out;
    size_t index = std::find(rows.begin(), rows.end(), c.row) - rows.begin();

    // The rebuilt boot sector states the size the backup gave; the backup is
    // the volume's last sector.
    std::string load = "--load '" + saved + "' --sectors 0 --fs " + std::to_string(index) + " '" + c.image + "' ";
    long start = std::stol(c.row.substr(5)), sectors = std::stol(c.row.substr(c.row.rfind(' ')));
    TvxRun boot = tvx(dir, "view " + load + "--component boot");
    EXPECT_TRUE(contains(boot.out, "Total Sectors (NTFS): " + std::to_string(sectors - 1) + " (Changed from 0)"))
        << c.what << ": " << boot.out << boot.err;
    TvxRun backup = tvx(dir, "view " + load + "--component boot-backup");
    EXPECT_TRUE(contains(backup.out, "LBA=" + std::to_string(start + sectors - 1) + ")")) << c.what << ": "
                                                                                           << backup.out;
    EXPECT_EQ(sha256(c.image), before) << c.what;
  }
}

// A FAT12 volume alone on its medium: a floppy, with or without its boot
// sector, and a small card copied whole, whose size is no floppy format.
TEST(Discovery, LoneFat12VolumeIsFound) {
  testutil::TempDir dir;
  Expected e = makeFixture(dir, "make_discovery_volumes.sh");
  const std::pair<std::string, std::string> images[] = {
      {dir.file("floppy.img"), e.at("floppy.total")},
      {damagedCopy(dir, dir.file("floppy.img"), "noboot.img", {{"0", 1}}), e.at("floppy.total")},
      {dir.file("card.img"), e.at("card.total")}};
  for (const auto& [image, total] : images) {
    TvxRun scan = tvx(dir, "scan '" + image + "'");
    ASSERT_EQ(scan.status, 0) << image << ": " << scan.err;
    EXPECT_EQ(textRows(scan.out), std::vector<std::string>{"FAT12 0 " + total}) << scan.out;
    TvxRun ls = tvx(dir, "ls --fs 0 '" + image + "'");
    ASSERT_EQ(ls.status, 0) << image << ": " << ls.err;
    EXPECT_TRUE(std::regex_search(ls.out, std::regex(R"(NOTE\.TXT +19 .* Valid FAT)"))) << ls.out;
    EXPECT_TRUE(std::regex_search(ls.out, std::regex(R"(COUNT\.TXT +23893 .* Valid FAT)"))) << ls.out;
  }
}

// mkfs.vfat -s 8 with three folders of files, then mkfs.vfat -s 1 over it with
// two new files. The new FATs and root wipe the old ones; what is left of the
// old volume is its folders, whose "." entries give its cluster size (8) and
// where its cluster 2 lay, but not where it started.
TEST(Discovery, QuickFormatOffersTheNewVolumeAndKeepsTheOldFoldersBehindTheFilter) {
  testutil::TempDir dir;
  Expected e = makeFixture(dir, "make_discovery_volumes.sh");
  std::string image = dir.file("reformat.img");
  std::string saved = dir.file("scan.bin");

  TvxRun scan = tvx(dir, "scan --save '" + saved + "' '" + image + "'");
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_EQ(textRows(scan.out), std::vector<std::string>{"FAT16 0 " + e.at("new.total")}) << scan.out;
  const std::string load = "--load '" + saved + "' --sectors 0 '" + image + "' ";

  TvxRun boot = tvx(dir, "view " + load + "--fs 0 --component boot");
  EXPECT_TRUE(contains(boot.out, "Sectors Per Cluster: " + e.at("new.spc") + "\n")) << boot.out;
  EXPECT_TRUE(contains(boot.out, "Sectors Per FAT: " + e.at("new.fatsize") + "\n")) << boot.out;
  TvxRun ls = tvx(dir, "ls " + load + "--fs 0");
  EXPECT_TRUE(contains(ls.out, "2 file(s) 0 folder(s)")) << ls.out;
  EXPECT_FALSE(contains(ls.out, "OLD")) << ls.out;
  TvxRun recover = tvx(dir, "recover " + load + "--fs 0 --to '" + dir.file("new") + "'");
  ASSERT_EQ(recover.status, 0) << recover.err;
  EXPECT_EQ(testutil::run("diff -r '" + dir.file("files") + "' '" + dir.file("new") + "'"), 0);

  // Unfiltered, the old folders make a second, weak volume: cluster size 8 and
  // cluster 2 where the old volume had it, a start guessed at 63 and, with no
  // size evidence, a FAT as small as the highest cluster allows (so FAT12).
  // Its tree holds the old folders under Found, and the old files in them are
  // whole, since the new volume's data lies before them.
  TvxRun all = tvx(dir, "--no-filter scan " + load);
  std::vector<std::string> rows = textRows(all.out);
  ASSERT_EQ(rows.size(), 2u) << all.out;
  EXPECT_EQ(rows[0], "FAT16 0 " + e.at("new.total"));
  EXPECT_EQ(rows[1].rfind("FAT12 63 ", 0), 0u) << rows[1];
  TvxRun oldBoot = tvx(dir, "--no-filter view " + load + "--fs 1 --component boot");
  EXPECT_TRUE(contains(oldBoot.out, "Sectors Per Cluster: " + e.at("old.spc") + " (Changed from 0)")) << oldBoot.out;
  TvxRun oldLs = tvx(dir, "--no-filter ls " + load + "--fs 1");
  EXPECT_TRUE(contains(oldLs.out, "9 file(s) 4 folder(s)")) << oldLs.out;
  EXPECT_TRUE(contains(oldLs.out, "/Found/")) << oldLs.out;
  TvxRun oldRecover = tvx(dir, "--no-filter recover " + load + "--fs 1 --to '" + dir.file("old") + "'");
  ASSERT_EQ(oldRecover.status, 0) << oldRecover.err;
  // OLDn.TXT held the numbers 1 to n x 3000, one a line.
  testutil::writeText(dir.file("check.sh"),
                      "cd \"$1\" && n=0 && for f in $(find . -name 'OLD*.TXT'); do\n"
                      "  k=$(basename $f .TXT); k=${k#OLD}; cmp -s $f <(seq 1 $((k * 3000))) || exit 1; n=$((n + 1))\n"
                      "done; test $n = 9\n");
  EXPECT_EQ(testutil::run("bash '" + dir.file("check.sh") + "' '" + dir.file("old") + "'"), 0);
}
