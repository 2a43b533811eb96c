// tvx scan run as a person would: the real program over images made by the real tools.
#include <gtest/gtest.h>

#include "TvxRunner.h"
#include "support/TestUtil.h"

namespace {

TvxRun tvx(const testutil::TempDir& dir, const std::string& args) { return runTvx(dir.path(), args); }

// A disk with an MBR and one FAT32 partition holding a file.
std::string makeDisk(const testutil::TempDir& dir) {
  std::string disk = dir.file("disk.img");
  std::string script =
      "set -e; export PATH=$PATH:/usr/sbin:/sbin MTOOLS_SKIP_CHECK=1; cd '" + dir.path() + "';"
      "truncate -s 40M disk.img; printf 'label: dos\\nstart=2048, size=79872, type=c\\n' | sfdisk -q disk.img;"
      "truncate -s $((79872*512)) part.img; mkfs.vfat -F 32 -s 1 -h 2048 part.img >/dev/null;"
      "echo hello | mcopy -i part.img - ::HELLO.TXT;"
      "dd if=part.img of=disk.img bs=512 seek=2048 conv=notrunc status=none; rm part.img";
  EXPECT_EQ(testutil::run("bash -c \"" + script + "\" >/dev/null 2>&1"), 0);
  return disk;
}

}  // namespace

TEST(TvxScan, PrintsTheCountersOfADeepAndAQuickScan) {
  testutil::TempDir dir;
  std::string disk = makeDisk(dir);

  TvxRun deep = tvx(dir, "--quiet scan '" + disk + "'");
  ASSERT_EQ(deep.status, 0) << deep.err;
  // The MBR, the boot sector and its backup, both FATs; the root directory holds one file.
  EXPECT_EQ(deep.out.rfind("Partition tables: 1  Boot sectors: 2  FATs: 2  Directories: ", 0), 0u) << deep.out;
  EXPECT_NE(deep.out.find("NTFS Files: 0 (0)  CBR Files: 0"), std::string::npos) << deep.out;
  EXPECT_EQ(deep.err, "");  // --quiet: no progress

  TvxRun quick = tvx(dir, "--format json scan --quick --start 2048 '" + disk + "'");
  ASSERT_EQ(quick.status, 0) << quick.err;
  EXPECT_NE(quick.out.find("\"partitionTables\": 0, \"bootSectors\": 2, \"fats\": 2"), std::string::npos)
      << quick.out;
  EXPECT_NE(quick.out.find("\"unreadable\": []"), std::string::npos);

  // The Select Partition list: the one FAT32 volume at its partition start.
  EXPECT_NE(deep.out.find("#      File system        Start LBA     Sectors        Size\n"
                          "0      FAT32 File System  2048          79872          40.89MB\n"),
            std::string::npos)
      << deep.out;
  EXPECT_NE(quick.out.find("\"rows\": [{\"index\": 0, \"kind\": \"FAT\", \"variant\": \"FAT32\", "
                           "\"startLba\": 2048, \"sectors\": 79872"),
            std::string::npos)
      << quick.out;

  // Where no file system starts, --quick falls back to the Deep Scan and says
  // so; a range that holds no file system is "nothing found".
  TvxRun fallback = tvx(dir, "--quiet scan --quick --start 10 --sectors 100 '" + disk + "'");
  EXPECT_EQ(fallback.status, 1);
  EXPECT_NE(fallback.err.find("Deep Scan is used"), std::string::npos) << fallback.err;
  EXPECT_NE(fallback.err.find("No valid file system was found during the scan."), std::string::npos);
}

TEST(TvxScan, RefusesBadCallsWithTheirExitStatus) {
  testutil::TempDir dir;
  testutil::writeText(dir.file("tiny.img"), std::string(4096, '\0'));
  struct Case {
    std::string args;
    int status;
    std::string errorPart;
  };
  const Case cases[] = {
      {"scan", 2, "missing"},
      {"scan '" + dir.file("absent.img") + "'", 1, "No such file"},
      {"scan --start 99 '" + dir.file("tiny.img") + "'", 2, "beyond the end"},
      {"scan --sectors x '" + dir.file("tiny.img") + "'", 2, "--sectors"},
  };
  for (const auto& c : cases) {
    TvxRun run = tvx(dir, "--quiet " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args << ": " << run.err;
    EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << c.args << ": " << run.err;
  }
  // A zeroed Source scans to nothing: the counters, then the failure.
  TvxRun zero = tvx(dir, "--quiet scan '" + dir.file("tiny.img") + "'");
  EXPECT_EQ(zero.status, 1);
  EXPECT_EQ(zero.out, "Partition tables: 0  Boot sectors: 0  FATs: 0  Directories: 0  NTFS Files: 0 (0)  CBR Files: 0\n");
  EXPECT_NE(zero.err.find("No valid file system was found during the scan."), std::string::npos);
}

TEST(TvxScan, SavedScanLoadsBackWithoutScanningAgain) {
  testutil::TempDir dir;
  std::string disk = makeDisk(dir);
  std::string saved = dir.file("scan.bin");
  TvxRun first = tvx(dir, "--quiet scan --save '" + saved + "' '" + disk + "'");
  ASSERT_EQ(first.status, 0) << first.err;

  // The loaded scan covers the whole Source, so nothing is read again and the
  // counters are the saved ones.
  TvxRun loaded = tvx(dir, "--quiet scan --load '" + saved + "' '" + disk + "'");
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(loaded.out, first.out);
  EXPECT_EQ(loaded.err, "");

  // Another Source: the different-drive question, answered by its default (No) without a terminal.
  std::string other = dir.file("other.img");
  testutil::run("cp '" + disk + "' '" + other + "' && truncate -s 41M '" + other + "'");
  TvxRun refused = tvx(dir, "--quiet scan --load '" + saved + "' '" + other + "'");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("This saved scan is from a different drive."), std::string::npos) << refused.err;
  TvxRun accepted = tvx(dir, "--yes --quiet scan --load '" + saved + "' --sectors 0 '" + other + "'");
  EXPECT_EQ(accepted.status, 0) << accepted.err;
  EXPECT_EQ(accepted.out, first.out);

  testutil::writeText(dir.file("broken.bin"), "not a scan");
  TvxRun broken = tvx(dir, "--quiet scan --load '" + dir.file("broken.bin") + "' '" + disk + "'");
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("Cannot Load Scan"), std::string::npos) << broken.err;
}

TEST(TvxScan, CtrlCStopsTheScanAndKeepsWhatWasFound) {
  testutil::TempDir dir;
  std::string disk = makeDisk(dir);
  // A long Source: the disk's first 40 MiB, then 64 GiB of holes that read as zeros.
  ASSERT_EQ(testutil::run("truncate -s 64G '" + disk + "'"), 0);
  std::string errFile = dir.file("stderr.txt");
  int status = -1;
  // SIGINT reaches tvx the way Ctrl-C does, while it is deep inside the scan.
  std::string out = testutil::capture("cd '" + dir.path() + "' && (LC_ALL=C LANGUAGE= '" + testutil::program("tvx") +
                                          "' --quiet scan '" + disk + "' 2>'" + errFile +
                                          "' & pid=$!; sleep 1; kill -INT $pid; wait $pid)",
                                      &status);
  EXPECT_EQ(status, 3) << out;
  // The volume in the part that was read is still listed.
  EXPECT_EQ(out.rfind("Partition tables: 1  Boot sectors: 2  FATs: 2", 0), 0u) << out;
  EXPECT_NE(out.find("0      FAT32 File System  2048"), std::string::npos) << out;
}
