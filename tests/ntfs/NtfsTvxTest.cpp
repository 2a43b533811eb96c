// The NTFS road through the real tvx: scan, list, information and recovery of
// a volume made by libntfs-3g, intact and with its boot sectors and first MFT
// records gone, alone and on partitioned disks; a folder entry left behind
// when its file record was taken over.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "NtfsMapSupport.h"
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

void putLe(std::vector<uint8_t>& b, uint64_t at, uint64_t value, int n) {
  for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A fresh 64 MiB volume holding what the ntfs_build `commands` put there;
// empty when it could not be made.
std::string freshVolume(const testutil::TempDir& dir, const std::string& commands) {
  const std::string image = dir.file("fresh.img");
  testutil::writeText(dir.file("commands"), commands);
  const int status = testutil::run("truncate -s 64M " + quoted(image) + " && mkntfs -F -Q -q -s 512 -c 4096 " +
                                   quoted(image) + " >/dev/null 2>&1 && " + quoted(volume().builder()) + " " +
                                   quoted(image) + " <" + quoted(dir.file("commands")));
  return status == 0 ? image : std::string();
}

// Bytes of the joined files that differ from `size` zeros with "HEAD" at
// their start and "TAIL" at their end.
uint64_t bytesUnlikeHeadAndTail(const std::vector<std::string>& files, uint64_t size) {
  static const std::vector<char> zeros(1 << 20, 0);
  std::vector<char> buffer(zeros.size());
  uint64_t position = 0;
  uint64_t wrong = 0;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
      const auto n = uint64_t(in.gcount());
      if (position >= 4 && position + n <= size - 4 && std::memcmp(buffer.data(), zeros.data(), n) == 0) {
        position += n;
        continue;
      }
      for (uint64_t i = 0; i < n; ++i, ++position) {
        char want = 0;
        if (position < 4) want = "HEAD"[position];
        else if (position >= size - 4 && position < size) want = "TAIL"[position - (size - 4)];
        if (buffer[i] != want) ++wrong;
      }
    }
  }
  return wrong + (position > size ? position - size : size - position);
}

// The line of the report that lists `name`.
std::string reportLineOf(const std::string& report, const std::string& name) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(name + " ", 0) == 0) return line;
  return "(no line for " + name + ")";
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

// What recovery says and what it leaves on the Destination agree: "Recovered
// N of M" counts the files written; a file whose data cannot be found is
// named with its reason and what could be read of it is kept as incomplete.
TEST(NtfsTvx, WhatIsCountedIsWhatIsWrittenOverDamagedRecords) {
  const std::vector<uint8_t> clean = testutil::readFile(volume().image());
  const std::string random = "docs/nested/A long file name with spaces, commas and more than one hundred characters in "
                             "it so that it needs every byte of room.data";
  auto runlistOf = [&](const std::string& path) {
    const uint64_t data = ntfsmap::attributeOffsetIn(clean, path, ntfs::kAttrData);
    return data + le(clean, data + 32, 2);
  };
  auto put = [](std::vector<uint8_t>& b, uint64_t at, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> patch;
    std::string file;     // the report line of the file not recovered, by its name; "" none
    std::string reason;
    std::string kept;     // on the Destination afterwards: the incomplete part, or where an orphan went
    std::string keptFrom;  // the expected file whose first bytes the kept part is; "" unchecked
  };
  const Case cases[] = {
      {"a runlist that starts outside the volume",
       [&](std::vector<uint8_t>& b) { put(b, runlistOf(random), {0x41, 0x01, 0x00, 0x00, 0x00, 0x7F, 0x00}); },
       "A long file name", "where its data lies cannot be told from its file record", "", ""},
      {"a runlist that leaves the volume after its first run",
       [&](std::vector<uint8_t>& b) {
         // The first run (2 clusters) stays; the other 30 clusters lie far past the end.
         const uint64_t runlist = runlistOf("frag/a.bin");
         const uint64_t first = 1 + (b[runlist] & 0x0F) + (b[runlist] >> 4);
         put(b, runlist + first, {0x41, 0x1E, 0x00, 0x00, 0x00, 0x7F, 0x00});
       },
       "a.bin", "where its data lies cannot be told from its file record", "frag/a.bin.incomplete", "frag/a.bin"},
      {"an update sequence outside its record",
       [&](std::vector<uint8_t>& b) { putLe(b, ntfsmap::recordOffsetIn(clean, "docs/linked.txt") + 4, 0xFF0, 2); },
       "linked.txt", "its file record cannot be read", "", ""},
      {"an attribute length of 0",
       [&](std::vector<uint8_t>& b) {
         putLe(b, ntfsmap::attributeOffsetIn(clean, "docs/Quarterly report 2011.xlsx", ntfs::kAttrData) + 4, 0, 4);
       },
       "Quarterly report 2011.xlsx", "where its data lies cannot be told from its file record", "", ""},
      {"an image cut short: attribute lists past its end",
       [](std::vector<uint8_t>& b) { b.resize(2 << 20); },
       "many.bin", "where its data lies cannot be told from its file record", "frag/many.bin.incomplete", ""},
      {"an attribute list that names a record of another file",
       [&](std::vector<uint8_t>& b) {
         // many.bin's list lies in one cluster of its own; its entry for the
         // extension record that holds the name points at spacer.bin's record.
         ntfsmap::Tree map = ntfsmap::buildTree(clean, ntfsmap::paramsOf(clean));
         const ntfsmap::Listing listing = ntfsmap::walk(*map);
         const uint64_t own = listing.at("frag/many.bin").Address;
         const uint64_t list = ntfsmap::attributeOffsetIn(clean, "frag/many.bin", ntfs::kAttrAttributeList);
         const uint64_t runlist = list + le(b, list + 32, 2);
         const int lengthBytes = b[runlist] & 0x0F;
         const uint64_t at = le(b, runlist + 1 + static_cast<uint64_t>(lengthBytes), b[runlist] >> 4) * 4096;
         bool patched = false;
         for (uint64_t entry = at; !patched && le(b, entry, 4) != 0 && le(b, entry + 4, 2) != 0;
              entry += le(b, entry + 4, 2)) {
           if ((le(b, entry + 16, 6)) == own) continue;
           putLe(b, entry + 16, listing.at("frag/spacer.bin").Address, 6);
           patched = true;
         }
         ASSERT_TRUE(patched);
       },
       "many.bin", "where its data lies cannot be told from its file record", "frag/many.bin.incomplete", ""},
      {"a deleted folder whose parent reference names a file",
       [&](std::vector<uint8_t>& b) {
         const uint64_t name = ntfsmap::attributeOffsetIn(clean, "trash/sub", ntfs::kAttrFileName);
         ntfsmap::Tree map = ntfsmap::buildTree(clean, ntfsmap::paramsOf(clean));
         putLe(b, name + le(b, name + 20, 2), ntfsmap::walk(*map).at("trash/kept.txt").Address, 6);
       },
       "", "", "Found/sub/inner.bin", "trash/sub/inner.bin"},
  };
  // A failed assertion ends its own case only.
  auto check = [&](const Case& c) {
    testutil::TempDir work;
    std::vector<uint8_t> bytes = clean;
    c.patch(bytes);
    testutil::writeFile(work.file("damaged.img"), bytes);
    TvxRun rec =
        runTvx(work.path(), "--yes recover " + quoted(work.file("damaged.img")) + " --fs 0 --hide system --to out");
    const std::string told = rec.out + rec.err;
    const size_t said = told.find("Recovered ");
    ASSERT_NE(said, std::string::npos) << told;
    unsigned long recovered = 0, selected = 0;
    ASSERT_EQ(std::sscanf(told.c_str() + said, "Recovered %lu of %lu", &recovered, &selected), 2) << told;
    unsigned long written = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work.file("out")))
      if (entry.is_regular_file() && entry.path().extension() != ".incomplete") ++written;
    EXPECT_EQ(written, recovered) << told;
    const std::string report = slurp(work.file("out.txt"));
    unsigned long notRecovered = 0;
    std::string line;
    for (std::istringstream lines(report); std::getline(lines, line);) {
      if (line.find("(not recovered: ") == std::string::npos) continue;
      ++notRecovered;
      if (c.file.empty() || line.rfind(c.file, 0) != 0) continue;
      EXPECT_NE(line.find("(not recovered: " + c.reason), std::string::npos) << line;
      if (c.kept.find(".incomplete") != std::string::npos) {
        EXPECT_NE(line.find("kept as " + c.kept + ")"), std::string::npos) << line;
      }
    }
    EXPECT_EQ(recovered + notRecovered, selected) << report;
    if (c.file.empty()) {
      EXPECT_EQ(recovered, selected) << report;
    } else {
      EXPECT_NE(report.find("\n" + c.file), std::string::npos) << report;
      EXPECT_LT(recovered, selected) << report;
    }
    if (!c.kept.empty()) {
      const std::string kept = work.file("out/" + c.kept);
      ASSERT_TRUE(std::filesystem::exists(kept)) << report;
      if (!c.keptFrom.empty()) {
        const std::vector<uint8_t> part = testutil::readFile(kept);
        // Live files are in expect/, deleted ones in deleted/.
        std::vector<uint8_t> from = testutil::readFile(volume().expect() + "/" + c.keptFrom);
        if (from.empty()) from = testutil::readFile(volume().deleted() + "/" + c.keptFrom);
        ASSERT_GT(part.size(), 0u);
        ASSERT_LE(part.size(), from.size());
        EXPECT_TRUE(std::equal(part.begin(), part.end(), from.begin()));
      }
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    check(c);
  }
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

TEST(NtfsTvx, AStaleFolderEntryNeverGetsTheBytesOfTheFileThatTookItsRecordOver) {
  testutil::TempDir work;
  const std::string image = work.file("stale.img");
  testutil::writeFile(image, ntfsmap::withStaleEntry(testutil::readFile(volume().image()), "trash/kept.txt", "frag/a.bin"));
  const std::vector<uint8_t> taker = testutil::readFile(volume().expect() + "/frag/a.bin");

  TvxRun ls = runTvx(work.path(), "ls " + quoted(image) + " --fs 0");
  ASSERT_EQ(ls.status, 0) << ls.err;
  const size_t listed = ls.out.find("\nkept.txt ");
  ASSERT_NE(listed, std::string::npos) << ls.out;
  const std::string line = ls.out.substr(listed + 1, ls.out.find('\n', listed + 1) - listed - 1);
  EXPECT_NE(line.find("its file record now holds another file, a.bin"), std::string::npos) << line;

  TvxRun rec = runTvx(work.path(), "--yes recover " + quoted(image) + " --fs 0 --hide system --to out");
  EXPECT_NE(rec.status, 0) << rec.err << rec.out;
  EXPECT_NE(rec.err.find("1 file was not recovered."), std::string::npos) << rec.err;
  // The other file comes back under its own name, and nowhere else.
  EXPECT_EQ(testutil::readFile(work.file("out/frag/a.bin")), taker);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(work.file("out"))) {
    if (!entry.is_regular_file() || entry.path() == work.file("out/frag/a.bin")) continue;
    EXPECT_FALSE(testutil::readFile(entry.path().string()) == taker) << entry.path();
  }
  EXPECT_FALSE(std::filesystem::exists(work.file("out/trash/kept.txt")));
  const std::string report = slurp(work.file("out.txt"));
  const size_t reported = report.find("\nkept.txt ");
  ASSERT_NE(reported, std::string::npos) << report;
  const std::string why = report.substr(reported + 1, report.find('\n', reported + 1) - reported - 1);
  EXPECT_NE(why.find("(not recovered: its file record now holds another file, a.bin: the data of this name is gone)"),
            std::string::npos)
      << why;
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

// A sparse file comes back byte for byte, across volumes, with its holes left
// as holes, so it takes the room of its data alone; the volume's list of bad
// clusters, a stream as long as the volume, holds no data and comes back empty.
TEST(NtfsTvx, SparseFilesComeBackAsHolesAndTheBadClusterListEmpty) {
  testutil::TempDir work;
  const uint64_t size = (uint64_t{3} << 30) + 4;  // more than one volume of the 2 GiB limit
  testutil::writeText(work.file("head"), "HEAD");
  testutil::writeText(work.file("tail"), "TAIL");
  const std::string image = freshVolume(work, "create\t/big.bin\nput\t/big.bin\t" + work.file("head") +
                                                  "\t0\nput\t/big.bin\t" + work.file("tail") + "\t" +
                                                  std::to_string(size - 4) + "\n");
  ASSERT_FALSE(image.empty());
  TvxRun rec = runTvx(work.path(), "--yes recover " + quoted(image) + " --fs 0 --to out");
  ASSERT_EQ(rec.status, 0) << rec.err << rec.out;

  const std::vector<std::string> volumes = {work.file("out/big.bin"), work.file("out/big.bin.v1")};
  uint64_t allocated = 0;
  for (const std::string& file : volumes) {
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
    allocated += uint64_t(info.st_blocks) * 512;
  }
  EXPECT_EQ(bytesUnlikeHeadAndTail(volumes, size), 0u);
  EXPECT_LT(allocated, uint64_t{1} << 20);
  const std::string report = slurp(work.file("out.txt"));
  EXPECT_NE(reportLineOf(report, "big.bin").find(" (split file) (sparse file: "), std::string::npos) << report;

  ASSERT_TRUE(std::filesystem::is_regular_file(work.file("out/$BadClus_$Bad")));
  EXPECT_EQ(std::filesystem::file_size(work.file("out/$BadClus_$Bad")), 0u);
  EXPECT_EQ(reportLineOf(report, "$BadClus:$Bad").find("not recovered"), std::string::npos) << report;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(work.file("out")))
    EXPECT_EQ(entry.path().string().find(".incomplete"), std::string::npos) << entry.path();
}

// A Destination too small for the volume's system files still gets every
// user file whole: they come first. Its own small file system is mounted
// in a mount namespace of the test's own.
TEST(NtfsTvx, ADestinationTooSmallForTheSystemFilesGetsTheUserFilesFirst) {
  testutil::TempDir work;
  std::vector<uint8_t> photo(300 * 1024);
  uint32_t seed = 7;
  for (uint8_t& byte : photo) byte = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
  testutil::writeFile(work.file("photo"), photo);
  testutil::writeText(work.file("letter"), "Dear reader,\n");
  const std::string image = freshVolume(work, "mkdir\t/docs\nfile\t/photo.jpg\t" + work.file("photo") +
                                                  "\nfile\t/docs/letter.txt\t" + work.file("letter") + "\n");
  ASSERT_FALSE(image.empty());

  // 1 MiB: room for the user's files, not for the volume's 2 MiB $LogFile.
  const std::string dest = work.file("dest");
  const std::string seen = work.file("seen");
  std::filesystem::create_directories(dest);
  std::filesystem::create_directories(seen);
  testutil::writeText(work.file("small.sh"),
                      "mount -t tmpfs -o size=1m tolvex \"$1\" || exit 97\n"
                      "cd \"$1\" && LC_ALL=C LANGUAGE= \"$2\" --yes recover \"$3\" --fs 0 --to out >\"$4/said.txt\" 2>&1\n"
                      "cp -a \"$1/.\" \"$4/seen/\"\n");
  std::string unshare;
  for (const char* flags : {"-rm", "-m"}) {
    if (testutil::run(std::string("unshare ") + flags + " sh -c 'mount -t tmpfs tolvex \"$0\"' " + quoted(dest) +
                      " 2>/dev/null") == 0) {
      unshare = std::string("unshare ") + flags;
      break;
    }
  }
  if (unshare.empty()) GTEST_SKIP() << "no mount namespace here for a small Destination";
  ASSERT_EQ(testutil::run(unshare + " sh " + quoted(work.file("small.sh")) + " " + quoted(dest) + " " +
                          quoted(testutil::program("tvx")) + " " + quoted(image) + " " + quoted(work.path())),
            0);

  const std::string said = slurp(work.file("said.txt"));
  EXPECT_NE(said.find("The Destination is full"), std::string::npos) << said;
  EXPECT_TRUE(testutil::readFile(seen + "/out/photo.jpg") == photo) << said;
  EXPECT_EQ(slurp(seen + "/out/docs/letter.txt"), "Dear reader,\n") << said;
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
