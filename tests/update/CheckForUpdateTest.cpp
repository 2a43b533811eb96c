/*
 * Tests checkForUpdate end to end against a loopback HTTP server: fetching the feed, comparing
 * versions, the question's markup, the download, the gpgv signature check against a keyring, and
 * starting the installer. RecordingUi stands in for the windows: it records each call, answers the
 * question, and runs a test hook at every progress check that may throw InterruptedException. The
 * fixture makes signing keys once per suite. Each test gets a server, a temporary download
 * directory and a work directory where the installer script writes a marker file. Tests judge each
 * run by the exact log lines, the requested paths, the marker and an empty temporary directory.
 */
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "SigningKeys.h"
#include "main/Text.h"
#include "support/TestUtil.h"
#include "update/UpdateDialog.h"

namespace {

using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

// Only versions newer than kCurrent are offered; the tests use kNewer as newer and an
// earlier-numbered version as older.
const char* const kCurrent = "Tolvex v110714";
const char* const kNewer = "Tolvex v110801";
const char* const kDownloadPath = "/dl/tolvex-setup.run";

// Declared ahead because TestProgress keeps a reference to the UI that owns its hook.
class RecordingUi;

// Forwards every check() to the UI's hook under the window's name and sums the advance values the
// download reports.
class TestProgress : public ProgressBoxIC {
 public:
  TestProgress(RecordingUi& ui, std::string window) : ui_(ui), window_(std::move(window)) {}
  void check() override;
  void setValue(uint64_t kind, uint64_t value) override;

 private:
  RecordingUi& ui_;
  std::string window_;
};

// Stands in for the windows: records what would be shown, answers the
// question, and lets a test act (or press Cancel) at every check().
class RecordingUi : public UpdateUi {
 public:
  // looking is a weak pointer, so a test can confirm that the progress window was released once
  // the check ended.
  std::shared_ptr<ProgressBoxIC> openProgress(const std::string& text) override {
    calls.push_back("progress " + text);
    auto progress = std::make_shared<TestProgress>(*this, "looking");
    looking = progress;
    return progress;
  }
  // writeTo keeps the download's target path so hooks can tamper with the file while it is
  // written.
  std::shared_ptr<ProgressBoxIC> openCopyProgress(uint64_t total, const std::string& file,
                                                  const std::string& target) override {
    calls.push_back("copy " + std::to_string(total) + " " + file);
    writeTo = target;
    return std::make_shared<TestProgress>(*this, "download");
  }
  // answer decides whether the check goes on to download after asking.
  bool askUpdate(const UpdateQuestion& shown) override {
    calls.push_back("ask");
    question = shown;
    return answer;
  }

  bool answer = true;
  Strings calls;
  UpdateQuestion question;
  std::string writeTo;
  uint64_t advanced = 0;
  std::weak_ptr<ProgressBoxIC> looking;
  // Runs at every check() of a progress window ("looking" or "download"); may throw.
  std::function<void(const std::string& window)> onCheck;
};

void TestProgress::check() {
  if (ui_.onCheck) ui_.onCheck(window_);
}

void TestProgress::setValue(uint64_t kind, uint64_t value) {
  // Only kValueAdvance values are summed; a full download adds up to the installer's byte count.
  if (kind == kValueAdvance) ui_.advanced += value;
}

// A feed that announces one version, with its release notes beside it.
std::string feedText(const std::string& version, const std::string& path, uint64_t length) {
  // The length attribute is the announced length the download is held to; tests change it to
  // provoke a refusal.
  return "<rss><channel><item><title>Tolvex</title><enclosure version=\"" + version + "\" url=\"" +
         LoopbackServer::url(path) + "\" length=\"" + std::to_string(length) + "\" releaseNotesUrl=\"" +
         LoopbackServer::url("/notes.html") + "\" type=\"application/x-sh\"/></item></channel></rss>\n";
}

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Names in the directory without "." and "..", as g_dir_read_name omits them. An empty result
// means the check left nothing behind, or the directory could not be opened.
Strings entries(const std::string& directory) {
  Strings names;
  if (GDir* dir = g_dir_open(directory.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) names.push_back(name);
    g_dir_close(dir);
  }
  return names;
}

// Child processes of this one (running or not yet reaped) with that command name.
int childrenNamed(const std::string& command) {
  // Skips non-numeric /proc entries. The name is taken between the first '(' and the last ')'
  // because a command name may itself hold ')'. Four characters after ')' (space, state, space)
  // the parent pid begins.
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (comm) state ppid ...": the name is in parentheses, the parent follows the state.
    const std::string stat = text(testutil::readFile(entry.path().string() + "/stat"));
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
    const std::string name = stat.substr(open + 1, close - open - 1);
    const long parent = std::strtol(stat.c_str() + close + 4, nullptr, 10);
    if (name == command && parent == getpid()) ++count;
  }
  return count;
}

class CheckForUpdate : public ::testing::Test {
 protected:
  // One key set serves every test in the suite and is deleted after the last one.
  static void SetUpTestSuite() { keys_ = new SigningKeys(); }
  static void TearDownTestSuite() {
    delete keys_;
    keys_ = nullptr;
  }

  // Points the settings at this test's server and download directory. The log is cleared so each
  // test's assertions see only its own lines.
  void SetUp() override {
    settings_.updateUrl = LoopbackServer::url("/feed.xml");
    settings_.currentVersion = kCurrent;
    settings_.keyring = keys_->publisherKeyring();
    settings_.temporaryDirectory = tmp_.path();
    settings_.port = server_.port();
    good_ = installer("good");
    evil_ = installer("evil");
    testutil::clearLog();
  }

  // A script that writes its word into the marker file; both words have the
  // same length, so the two scripts do too.
  std::string installer(const std::string& word) const {
    // "good" and "evil" are both four letters, so either script matches the announced length and
    // one can overwrite the other byte for byte.
    return "#!/bin/sh\necho " + word + " > '" + work_.file("marker") + "'\n";
  }

  // The test's settings for a server of a table case.
  UpdateSettings settingsFor(const LoopbackServer& server) const {
    // Table cases each run their own server, so only the port changes from the fixture's settings.
    UpdateSettings settings = settings_;
    settings.port = server.port();
    return settings;
  }

  // The feed, the installer and the publisher's signature over it; a test
  // serves a path again to change what it gets.
  void publish(LoopbackServer& server, const std::string& version, const std::string& path,
               const std::string& content) const {
    // The feed announces the content's true size, and the publisher's signature is served beside
    // the installer under ".sig".
    server.serve("/feed.xml", feedText(version, path, content.size()));
    server.serve(path, content);
    server.serve(path + ".sig", keys_->signByPublisher(content));
  }

  // What the installer wrote, waiting for it a while; empty when it never ran.
  std::string marker(std::chrono::milliseconds patience = std::chrono::seconds(5)) const {
    // Polls every 10 ms until the marker ends with echo's newline, so a half-written file is not
    // taken as the answer.
    const auto deadline = Clock::now() + patience;
    while (Clock::now() < deadline) {
      const std::string written = text(testutil::readFile(work_.file("marker")));
      if (!written.empty() && written.back() == '\n') return written;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text(testutil::readFile(work_.file("marker")));
  }
  // Long enough for an installer that was started to have written its marker.
  std::string markerOfNothing() const { return marker(std::chrono::milliseconds(300)); }

  // A plain substring search over the whole log text.
  bool logHas(const std::string& line) const { return testutil::logText().find(line) != std::string::npos; }

  static SigningKeys* keys_;
  LoopbackServer server_;
  testutil::TempDir tmp_;   // the temporary directory the check downloads into
  testutil::TempDir work_;  // where the installers write their marker
  UpdateSettings settings_;
  RecordingUi ui_;
  std::string good_;
  std::string evil_;
};

SigningKeys* CheckForUpdate::keys_ = nullptr;

// The feed is published, yet an empty address must end the check before any request or window.
TEST_F(CheckForUpdate, AnEmptyAddressMakesNoNetworkAccess) {
  publish(server_, kNewer, kDownloadPath, good_);
  settings_.updateUrl.clear();
  EXPECT_FALSE(checkForUpdate(ui_, settings_));
  EXPECT_EQ(testutil::logText(), "UpdateDialog(73)\n");
  EXPECT_TRUE(ui_.calls.empty());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(CheckForUpdate, OnlyANewerVersionIsOfferedAndNoDownloadsNothing) {
  struct Case {
    const char* version;
    bool offered;
  };
  // Equal, older and newer versions; only the newer one is asked about. Answering no must fetch
  // nothing beyond the feed and leave the download directory empty.
  for (const Case& c : {Case{kCurrent, false}, Case{"Tolvex v110701", false}, Case{kNewer, true}}) {
    SCOPED_TRACE(c.version);
    LoopbackServer server;
    publish(server, c.version, kDownloadPath, good_);
    RecordingUi ui;
    ui.answer = false;
    testutil::clearLog();
    EXPECT_FALSE(checkForUpdate(ui, settingsFor(server)));
    const Strings shown = c.offered ? Strings{"progress Looking for updates", "ask"}
                                    : Strings{"progress Looking for updates"};
    EXPECT_EQ(ui.calls, shown);
    const std::string found = "UpdateDialog(97): " + std::string(c.version) + " " +
                              LoopbackServer::url(kDownloadPath) + " " + std::to_string(good_.size()) + " " +
                              LoopbackServer::url("/notes.html") + "\n";
    EXPECT_EQ(testutil::logText(), c.offered ? found : found + "UpdateDialog(99): " + kCurrent + "\n");
    EXPECT_EQ(server.paths(), Strings{"/feed.xml"});
    EXPECT_TRUE(entries(tmp_.path()).empty());
  }
}

TEST_F(CheckForUpdate, TheQuestionShowsBothVersionsAsMarkup) {
  // The version text from the feed carries markup characters. The question must show it escaped
  // (&lt; &gt; &amp; &apos;) inside its own markup.
  const std::string hostile = "Tolvex v2 <span size='99999'>&</span>";
  server_.serve("/feed.xml", feedText(hostile, kDownloadPath, 1));
  ui_.answer = false;
  EXPECT_FALSE(checkForUpdate(ui_, settings_));
  const UpdateQuestion& q = ui_.question;
  EXPECT_EQ(q.title, "Update");
  EXPECT_EQ(q.availableMarkup,
            "<b><i><span color='blue'>Tolvex v2 &lt;span size=&apos;99999&apos;&gt;&amp;&lt;/span&gt;</span>"
            " is available.</i></b>");
  EXPECT_EQ(q.currentMarkup,
            "You are using <span color='blue'><i>Tolvex v110714</i></span> now.\n"
            "Would you like to install the new version?");
  EXPECT_EQ(q.releaseNotesLabel, "_Show Release Notes");
  EXPECT_EQ(q.releaseNotesUrl, "http://127.0.0.1/notes.html");
}

// On success the copy window's total and the summed advances both equal the installer's size.
// Requests arrive in the order feed, installer, signature.
TEST_F(CheckForUpdate, AGoodSignatureStartsTheInstaller) {
  publish(server_, kNewer, kDownloadPath, good_);
  EXPECT_TRUE(checkForUpdate(ui_, settings_));
  EXPECT_EQ(marker(), "good\n");
  const std::string url = LoopbackServer::url(kDownloadPath);
  EXPECT_EQ(ui_.calls, (Strings{"progress Looking for updates", "ask",
                                "copy " + std::to_string(good_.size()) + " " + url}));
  EXPECT_EQ(ui_.advanced, good_.size());
  // Downloaded into a private folder of the temporary directory, under the name from the address.
  EXPECT_EQ(ui_.writeTo.rfind(tmp_.file("tolvex-update-"), 0), 0u) << ui_.writeTo;
  EXPECT_EQ(baseName(ui_.writeTo), "tolvex-setup.run");
  EXPECT_EQ(server_.paths(), (Strings{"/feed.xml", kDownloadPath, std::string(kDownloadPath) + ".sig"}));
  EXPECT_TRUE(logHas("UpdateDialog(198): " + url + ".sig\n"));
  // The installer runs from its checked copy; nothing stays behind.
  EXPECT_TRUE(entries(tmp_.path()).empty());
}

TEST_F(CheckForUpdate, ARefusedDownloadStartsNothingAndLeavesNothing) {
  // What the server gives for one case: the installer bytes, the announced length, an optional
  // signature, and whether the body or the signature stream never ends.
  struct Served {
    std::string content;
    uint64_t announced = 0;
    std::optional<std::string> signature;
    bool endless = false;
    bool endlessSignature = false;
  };
  struct Case {
    const char* name;
    std::function<void(Served&, UpdateSettings&)> change;
    std::string line;
  };
  const std::string url = LoopbackServer::url(kDownloadPath);
  // Each case changes one thing from a good publication and expects the check to refuse with that
  // case's log line.
  const std::vector<Case> cases = {
      {"announced one byte longer", [](Served& s, UpdateSettings&) { ++s.announced; }, "UpdateDialog(190): "},
      // Cut off where the announced length ends.
      {"announced one byte shorter", [](Served& s, UpdateSettings&) { --s.announced; },
       "UpdateDialog(177): " + url + "\n"},
      {"a download that never ends", [](Served& s, UpdateSettings&) { s.endless = true; },
       "UpdateDialog(177): " + url + "\n"},
      {"no signature", [](Served& s, UpdateSettings&) { s.signature.reset(); }, "UpdateDialog(194): " + url + ".sig\n"},
      {"a signature that never ends", [](Served& s, UpdateSettings&) { s.endlessSignature = true; },
       "Update(161)\nUpdateDialog(192): " + url + ".sig\n"},
      {"signed by another key", [&](Served& s, UpdateSettings&) { s.signature = keys_->signByOther(good_); },
       "UpdateDialog(194): "},
      {"the signature is over other bytes", [&](Served& s, UpdateSettings&) { s.content = evil_; },
       "UpdateDialog(194): "},
      {"the keyring holds another key only",
       [&](Served&, UpdateSettings& settings) { settings.keyring = keys_->otherKeyring(); }, "UpdateDialog(194): "},
      {"the keyring is absent",
       [&](Served&, UpdateSettings& settings) { settings.keyring = work_.file("missing.gpg"); },
       "UpdateDialog(196): " + work_.file("missing.gpg") + "\n"},
      {"no keyring configured", [](Served&, UpdateSettings& settings) { settings.keyring.clear(); },
       "UpdateDialog(196): \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    UpdateSettings settings = settingsFor(server);
    // Starts from a good publication: the real installer, its true size and the publisher's
    // signature over it.
    Served served{good_, good_.size(), keys_->signByPublisher(good_)};
    c.change(served, settings);
    server.serve("/feed.xml", feedText(kNewer, kDownloadPath, served.announced));
    if (served.endless) {
      server.serveEndless(kDownloadPath);
    } else {
      server.serve(kDownloadPath, served.content);
    }
    if (served.endlessSignature) {
      server.serveEndless(std::string(kDownloadPath) + ".sig");
    } else if (served.signature) {
      server.serve(std::string(kDownloadPath) + ".sig", *served.signature);
    }
    RecordingUi ui;
    testutil::clearLog();
    EXPECT_FALSE(checkForUpdate(ui, settings));
    EXPECT_TRUE(logHas(c.line)) << testutil::logText();
    // None of the refused cases may reach the accepted-signature line, run the installer or leave
    // files behind.
    EXPECT_FALSE(logHas("UpdateDialog(198)"));
    EXPECT_EQ(markerOfNothing(), "");
    EXPECT_TRUE(entries(tmp_.path()).empty());
  }
}

TEST_F(CheckForUpdate, ADownloadChangedOnDiskNeverRuns) {
  enum class Swap { Rename, Rewrite };
  struct Case {
    const char* name;
    Swap swap;
    // Hooks run only in the download window. "At the last write" fires once the file has reached
    // full size; the other timing waits for the accepted-signature log line.
    bool afterAccepted;  // else at the download's last write, before the check
    std::string ran;
  };
  const std::vector<Case> cases = {
      {"name swapped at the last write", Swap::Rename, false, "good\n"},
      {"content rewritten at the last write", Swap::Rewrite, false, ""},
      {"name swapped after the signature was accepted", Swap::Rename, true, "good\n"},
      {"content rewritten after the signature was accepted", Swap::Rewrite, true, "good\n"},
  };
  // Equal sizes let the rewrite replace every byte and let the hook's size test match either
  // content.
  ASSERT_EQ(good_.size(), evil_.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    UpdateSettings settings = settingsFor(server);
    publish(server, kNewer, kDownloadPath, good_);
    // Removes the previous case's marker so a stale "good" cannot pass for this run.
    unlink(work_.file("marker").c_str());
    RecordingUi ui;
    bool swapped = false;
    ui.onCheck = [&](const std::string& window) {
      if (swapped || window != "download") return;
      // Until the chosen moment arrives, the hook returns and the download goes on untouched.
      if (c.afterAccepted ? !logHas("UpdateDialog(198)")
                          : testutil::readFile(ui.writeTo).size() != good_.size()) {
        return;
      }
      if (c.swap == Swap::Rename) {
        testutil::writeText(ui.writeTo + ".new", evil_);
        // rename replaces the target name with a new file, while pwrite below overwrites the same
        // file in place without truncating it.
        ASSERT_EQ(rename((ui.writeTo + ".new").c_str(), ui.writeTo.c_str()), 0);
      } else {
        const int fd = open(ui.writeTo.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, evil_.data(), evil_.size(), 0), static_cast<ssize_t>(evil_.size()));
        close(fd);
      }
      // Swapping only once keeps later checks from tampering again.
      swapped = true;
    };
    testutil::clearLog();
    EXPECT_EQ(checkForUpdate(ui, settings), !c.ran.empty());
    EXPECT_TRUE(swapped);
    // The expected results show that swapping the name never changes what runs. Rewriting the
    // bytes is caught only before the signature check; after acceptance the good installer still
    // runs.
    EXPECT_EQ(c.ran.empty() ? markerOfNothing() : marker(), c.ran);
    EXPECT_TRUE(entries(tmp_.path()).empty());
  }
}

TEST_F(CheckForUpdate, TheDownloadNameIsReducedToAPlainName) {
  struct Case {
    std::string path;
    std::string name;  // empty: no file can be made and the check ends
  };
  // "/dl/" and "/dl/.." leave no usable name. Leading '-' and '.' are stripped, so "-rf" becomes
  // "rf" and "..hidden.run" becomes "hidden.run".
  const std::vector<Case> cases = {
      {"/dl/", ""},
      {"/dl/..", ""},
      {"/dl/-rf", "rf"},
      {"/dl/..hidden.run", "hidden.run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LoopbackServer server;
    UpdateSettings settings = settingsFor(server);
    publish(server, kNewer, c.path, good_);
    unlink(work_.file("marker").c_str());
    RecordingUi ui;
    testutil::clearLog();
    const bool started = checkForUpdate(ui, settings);
    EXPECT_EQ(started, !c.name.empty());
    if (c.name.empty()) {
      const std::string log = testutil::logText();
      const size_t at = log.find("UpdateDialog(46): " + tmp_.file("tolvex-update-"));
      ASSERT_NE(at, std::string::npos) << log;
      // 18 is the length of "UpdateDialog(46): ", so the substring is the folder path up to the
      // line's end.
      const std::string folder = log.substr(at + 18, log.find('\n', at) - at - 18);
      // The folder logged when it was made must be the one logged at the end, with no lines
      // between or after.
      EXPECT_EQ(log.substr(at), "UpdateDialog(46): " + folder + "\nUpdateDialog(167): " + folder + "\n");
      // The check must end before requesting the installer.
      EXPECT_EQ(server.paths(), Strings{"/feed.xml"});
      EXPECT_EQ(markerOfNothing(), "");
    } else {
      EXPECT_EQ(baseName(ui.writeTo), c.name);
      EXPECT_EQ(marker(), "good\n");
    }
    EXPECT_TRUE(entries(tmp_.path()).empty());
  }
}

TEST_F(CheckForUpdate, AFeedServerThatNeverStopsOrNeverAnswersEndsTheCheck) {
  // A feed that never ends must be given up on by the check itself, with no hook involved.
  server_.serveEndless("/feed.xml");
  EXPECT_FALSE(checkForUpdate(ui_, settings_));
  EXPECT_EQ(testutil::logText(), "Update(161)\nUpdate(218)\nUpdateDialog(91): " + settings_.updateUrl + "\n");

  // A server that never answers is left to the user: the hook cancels after 300 ms, and the
  // progress window must then be released.
  server_.serveSilent("/feed.xml");
  RecordingUi ui;
  const auto cancelAt = Clock::now() + std::chrono::milliseconds(300);
  ui.onCheck = [&](const std::string&) {
    if (Clock::now() >= cancelAt) throw InterruptedException();
  };
  testutil::clearLog();
  EXPECT_FALSE(checkForUpdate(ui, settings_));
  EXPECT_EQ(testutil::logText(), "UpdateDialog(184)\n");
  EXPECT_TRUE(ui.looking.expired());
}

TEST_F(CheckForUpdate, CancelAtEveryStepAfterTheQuestionStartsNothingAndLeavesNothing) {
  struct Case {
    const char* name;
    bool endlessDownload;
    std::function<bool(const RecordingUi&, const LoopbackServer&)> pressCancel;
  };
  // Three moments in the download window: after the first bytes arrive, once the signature file
  // exists, and after the signature is accepted.
  const std::vector<Case> cases = {
      {"while the installer downloads", true, [](const RecordingUi& ui, const LoopbackServer&) { return ui.advanced > 0; }},
      // The signature file is written just before gpgv starts.
      {"while gpgv judges the signature", false,
       [](const RecordingUi& ui, const LoopbackServer&) {
         return std::filesystem::exists(dirName(ui.writeTo) + "/.signature");
       }},
      {"when the signature was accepted", false,
       [this](const RecordingUi&, const LoopbackServer&) { return logHas("UpdateDialog(198)"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    UpdateSettings settings = settingsFor(server);
    publish(server, kNewer, kDownloadPath, good_);
    if (c.endlessDownload) {
      // A 100 MiB announced length keeps the endless body from being cut off before the cancel.
      server.serve("/feed.xml", feedText(kNewer, kDownloadPath, 100u * 1024 * 1024));
      server.serveEndless(kDownloadPath);
    }
    RecordingUi ui;
    bool pressed = false;
    ui.onCheck = [&](const std::string& window) {
      // Once pressed, every later check throws too, as a held Cancel would.
      if (window == "download" && (pressed || c.pressCancel(ui, server))) {
        pressed = true;
        throw InterruptedException();
      }
    };
    testutil::clearLog();
    EXPECT_FALSE(checkForUpdate(ui, settings));
    EXPECT_TRUE(pressed);
    // The log must end with the cancel line, whatever the case logged before.
    EXPECT_EQ(testutil::logText().substr(testutil::logText().rfind("Update")), "UpdateDialog(184)\n");
    EXPECT_EQ(markerOfNothing(), "");
    EXPECT_TRUE(entries(tmp_.path()).empty());
    // gpgv, when it was running, has been stopped and reaped.
    EXPECT_EQ(childrenNamed("gpgv"), 0);
  }
}

}  // namespace
