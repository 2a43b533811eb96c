/*
 * Tests the download helpers: the file name taken from a URL, exclusive file creation that refuses
 * links and existing files, a private update folder that is removed together with its files, and a
 * sealed copy whose bytes match the measured length and cannot be altered afterwards. Each test
 * works only inside its own TempDir.
 */
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/TestUtil.h"
#include "update/UpdateDownload.h"

namespace {

// Rewinds first, so earlier writes or reads through the same descriptor don't hide bytes. It then
// reads until end of file or an error.
std::string readAll(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

TEST(UpdateDownload, TheNameIsAPlainFileNameOrNothing) {
  struct Case {
    std::string url;
    std::string name;
  };
  // Only the last path segment counts. Leading dots and dashes are stripped, control bytes become
  // '_', and percent escapes stay as written. A long name is cut: 300 'a' plus ".run" becomes "~",
  // 195 'a' and ".run", which is 200 characters. Text with no slash is returned whole.
  const std::vector<Case> cases = {
      {"http://h/dl/tolvex-setup.run", "tolvex-setup.run"},
      {"http://h/dl/", ""},
      {"http://h/dl/..", ""},
      {"http://h/dl/.", ""},
      {"http://h/dl/-rf", "rf"},
      {"http://h/dl/--output=x", "output=x"},
      {"http://h/dl/.profile", "profile"},
      {"http://h/dl/.-.-x.run", "x.run"},
      {"http://h/dl/a\nb\x7f.run", "a_b_.run"},
      {"http://h/dl/..%2F..%2Fetc%2Fpasswd", "%2F..%2Fetc%2Fpasswd"},
      {"host-only", "host-only"},
      {"http://h/" + std::string(300, 'a') + ".run", "~" + std::string(195, 'a') + ".run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(downloadFileName(c.url), c.name);
  }
}

TEST(UpdateDownload, AFileIsOnlyMadeWhereNothingLiesYet) {
  testutil::TempDir dir;
  const std::string victim = dir.file("victim");
  testutil::writeText(victim, "keep me");
  // The planted link points at a file that exists, and the dangling link points at a path that
  // does not. Following either would overwrite the victim or create "would-be-made".
  ASSERT_EQ(symlink(victim.c_str(), dir.file("planted-link").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("would-be-made").c_str(), dir.file("dangling-link").c_str()), 0);
  testutil::writeText(dir.file("existing"), "old");

  for (const char* name : {"planted-link", "dangling-link", "existing"}) {
    SCOPED_TRACE(name);
    UniqueFd fd = createExclusiveFile(dir.file(name));
    EXPECT_FALSE(fd.valid());
  }
  const std::vector<uint8_t> kept = testutil::readFile(victim);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");
  // Shows that nothing was created at the dangling link's target.
  EXPECT_FALSE(g_file_test(dir.file("would-be-made").c_str(), G_FILE_TEST_EXISTS));

  UniqueFd fresh = createExclusiveFile(dir.file("fresh"));
  ASSERT_TRUE(fresh.valid());
  struct stat info {};
  ASSERT_EQ(fstat(fresh.get(), &info), 0);
  // A new file is open only to its owner.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(UpdateDownload, TheFolderIsPrivateAndGoesWithItsFiles) {
  testutil::TempDir tmp;
  std::string folderPath;
  {
    DownloadFolder folder(tmp.path());
    ASSERT_TRUE(folder.valid());
    folderPath = folder.path();
    // The folder sits directly in the given base and starts with a fixed prefix. rfind at position
    // 0 tests that prefix.
    EXPECT_EQ(folderPath.rfind(tmp.file("tolvex-update-"), 0), 0u);
    struct stat info {};
    ASSERT_EQ(stat(folderPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(folder.createFile("setup.run").valid());
    // A name already made, or an empty name, yields no file.
    EXPECT_FALSE(folder.createFile("setup.run").valid());
    EXPECT_FALSE(folder.createFile("").valid());
    EXPECT_EQ(folder.pathOf("setup.run"), folderPath + "/setup.run");
  }
  // Leaving the scope removes the folder together with setup.run inside it.
  EXPECT_FALSE(g_file_test(folderPath.c_str(), G_FILE_TEST_EXISTS));

  testutil::clearLog();
  DownloadFolder nowhere(tmp.file("missing"));
  EXPECT_FALSE(nowhere.valid());
  EXPECT_FALSE(nowhere.createFile("setup.run").valid());
  // A folder that cannot be made logs exactly one line, ending with the base path.
  EXPECT_EQ(testutil::logText(), "UpdateDownload(40): " + tmp.file("missing") + "\n");
}

TEST(UpdateDownload, TheSealedCopyHoldsTheMeasuredBytesAndCannotChange) {
  testutil::TempDir dir;
  UniqueFd file = createExclusiveFile(dir.file("setup.run"));
  ASSERT_TRUE(file.valid());
  const std::string content = "#!/bin/sh\n" + std::string(200000, '#') + "\necho ok\n";
  ASSERT_EQ(write(file.get(), content.data(), content.size()), static_cast<ssize_t>(content.size()));

  // A length off by one in either direction gives no copy: a copy is made only when the file holds
  // exactly the expected byte count.
  EXPECT_FALSE(sealedCopy(file.get(), content.size() + 1).valid());
  EXPECT_FALSE(sealedCopy(file.get(), content.size() - 1).valid());
  UniqueFd copy = sealedCopy(file.get(), content.size());
  ASSERT_TRUE(copy.valid());

  // Changing the file afterwards does not reach the copy.
  ASSERT_EQ(pwrite(file.get(), "XX", 2, 0), 2);
  EXPECT_EQ(readAll(copy.get()), content);

  // Nobody can write, grow or shrink the copy, not even through a new descriptor.
  EXPECT_LT(pwrite(copy.get(), "XX", 2, 0), 0);
  EXPECT_NE(ftruncate(copy.get(), 0), 0);
  const std::string viaProc = "/proc/self/fd/" + std::to_string(copy.get());
  const int reopened = open(viaProc.c_str(), O_WRONLY);
  // The open itself may be refused, which also passes. Only an open that succeeds is tested by
  // writing.
  if (reopened >= 0) {
    EXPECT_LT(write(reopened, "XX", 2), 0);
    close(reopened);
  }
  // None of the attempts above changed a byte of the copy.
  EXPECT_EQ(readAll(copy.get()), content);
}

}  // namespace
