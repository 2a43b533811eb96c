/*
 * Tests that updateSettings takes the feed address, version text, keyring and port from the
 * configuration. It also tests that openReleaseNotes hands only web addresses to xdg-open. The
 * second test puts a fake xdg-open first on PATH. The fake appends its arguments to a file, so the
 * test sees exactly what would have been opened.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "main/Config.h"
#include "main/DataDirectory.h"
#include "support/ScopedEnv.h"
#include "support/TestUtil.h"
#include "update/UpdateDialog.h"

namespace {

TEST(UpdateSettings, ComeFromTheConfiguration) {
  // A relative keyring is resolved against this data directory.
  setDataDirectory("/opt/tolvex/lib");
  struct Case {
    const char* keyring;
    const char* expected;
  };
  // A relative keyring lies beside the program, never in the working folder.
  const std::vector<Case> cases = {
      {"update-keyring.gpg", "/opt/tolvex/lib/update-keyring.gpg"},
      {"/etc/tolvex/keys.gpg", "/etc/tolvex/keys.gpg"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyring);
    Config config;
    config.set("Update URL", "http://updates.tolvex.invalid/feed.xml");
    config.set("Program Name", "Tolvex");
    config.set("Program Revision", "v110714");
    config.set("Update Keyring", c.keyring);
    const UpdateSettings settings = updateSettings(config);
    EXPECT_EQ(settings.updateUrl, "http://updates.tolvex.invalid/feed.xml");
    // The current version is the program name, a blank, then the revision.
    EXPECT_EQ(settings.currentVersion, "Tolvex v110714");
    EXPECT_EQ(settings.keyring, c.expected);
    EXPECT_EQ(settings.temporaryDirectory, g_get_tmp_dir());
    EXPECT_EQ(settings.port, 80);
  }
}

TEST(UpdateSettings, ReleaseNotesOpenOnlyWebAddresses) {
  testutil::TempDir bin;
  const std::string opener = bin.file("xdg-open");
  // The script appends each argument on its own line to its own path plus ".args".
  testutil::writeText(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.args\"\n");
  ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
  // The fake folder comes first, so it is found before any real xdg-open.
  ScopedEnv path("PATH", (bin.path() + ":/usr/bin:/bin").c_str());

  for (const char* refused : {"file:///home/user/evil.desktop", "/tmp/evil.desktop", "smb://host/share",
                              "javascript:alert(1)", "-h", ""}) {
    SCOPED_TRACE(refused);
    testutil::clearLog();
    EXPECT_FALSE(openReleaseNotes(refused));
    // Each refusal logs one line that ends with the refused text, even when that text is empty.
    EXPECT_EQ(testutil::logText(), "UpdateDialog(62): " + std::string(refused) + "\n");
  }
  EXPECT_TRUE(openReleaseNotes("https://updates.tolvex.invalid/notes.html"));
  // The opener runs on its own after openReleaseNotes returns. The test waits up to 500 × 10 ms =
  // 5 s for its file, then 100 ms more so the write can finish.
  for (int i = 0; i < 500 && !g_file_test((opener + ".args").c_str(), G_FILE_TEST_EXISTS); ++i) g_usleep(10000);
  g_usleep(100000);
  const std::vector<uint8_t> bytes = testutil::readFile(opener + ".args");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "https://updates.tolvex.invalid/notes.html\n");
}

}  // namespace
