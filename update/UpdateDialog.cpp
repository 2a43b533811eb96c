/*
 * Runs the whole update check. checkForUpdate reads the feed under a pulsing progress window,
 * compares versions and asks the user. downloadAndStart then writes the download into a temporary
 * folder under a copy progress window, checks its length, takes a sealed copy, verifies the
 * detached signature against the configured keyring through verifySignature, and starts the
 * installer from the sealed copy. One Update object serves every step, and ProgressScope lends it
 * each step's window. An InterruptedException from any step ends the run with false.
 */
#include "update/UpdateDialog.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/DataDirectory.h"
#include "main/DebugLog.h"
#include "main/Intl.h"
#include "main/SystemOpen.h"
#include "main/Text.h"
#include "update/UpdateDownload.h"
#include "update/UpdateProcess.h"

namespace {

// A detached signature is a few hundred bytes.
constexpr size_t kSignatureLimit = 64 * 1024;
constexpr const char* kSignatureSuffix = ".sig";
// Download names never start with ".", so these cannot meet the download.
constexpr const char* kSignatureFile = ".signature";
constexpr const char* kVerifierHome = ".verifier";

// Sets a progress window on the client for one step and takes it off again,
// also when Cancel unwinds the step.
class ProgressScope {
 public:
  // Each ProgressScope is declared after the shared_ptr it borrows from. It is therefore destroyed
  // first, and the client drops the window pointer before the window's last handle goes.
  ProgressScope(UsesInterfaceCallback& client, InterfaceCallback* progress) : client_(client) {
    client_.setInterfaceCallback(progress);
  }
  ~ProgressScope() { client_.setInterfaceCallback(nullptr); }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

 private:
  UsesInterfaceCallback& client_;
};

std::string escapeMarkup(const std::string& text) {
  // The version text comes from the feed; escaping keeps any '<' or '&' in it from breaking or
  // adding Pango markup.
  gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = escaped;
  g_free(escaped);
  return out;
}

bool isRegularFile(const std::string& path) {
  struct stat info {};
  // The empty-path check makes an unset keyring fail; a missing file or a directory fails too.
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Fetches the detached signature and has gpgv judge the sealed copy with it.
bool signatureIsGood(Update& update, DownloadFolder& folder, int sealedFd, const FeedEntry& entry,
                     const std::string& keyring) {
  // The signature is fetched from the download's URL plus ".sig" and capped at 64 KiB.
  const std::string signatureUrl = entry.url + kSignatureSuffix;
  std::string signature;
  StreamString sink(signature, kSignatureLimit);
  if (!update.get(signatureUrl, sink)) {
    DebugLog() << "UpdateDialog(192): " << signatureUrl << "\n";
    return false;
  }
  if (!isRegularFile(keyring)) {
    DebugLog() << "UpdateDialog(196): " << keyring << "\n";
    return false;
  }
  UniqueFd signatureFile = folder.createFile(kSignatureFile);
  if (!signatureFile.valid() || !writeAll(signatureFile.get(), signature)) {
    DebugLog() << "UpdateDialog(193): " << folder.pathOf(kSignatureFile) << "\n";
    return false;
  }
  signatureFile.reset();
  // The verifier's home lies in the download folder, so it is removed with the folder.
  if (!verifySignature(update, sealedFd, folder.pathOf(kSignatureFile), keyring, folder.pathOf(kVerifierHome))) {
    DebugLog() << "UpdateDialog(194): " << signatureUrl << "\n";
    return false;
  }
  DebugLog() << "UpdateDialog(198): " << signatureUrl << "\n";
  return true;
}

// Steps 7 to 10: the download, its length, its signature, the start. The
// folder and everything in it go on every way out; the installer runs from
// the sealed copy, so it does not need them.
bool downloadAndStart(UpdateUi& ui, const UpdateSettings& settings, Update& update, const FeedEntry& entry) {
  DownloadFolder folder(settings.temporaryDirectory);
  const std::string name = downloadFileName(entry.url);
  const std::string path = folder.pathOf(name);
  UniqueFd file = folder.createFile(name);
  if (!file.valid()) {
    DebugLog() << "UpdateDialog(46): " << path << "\n";
    DebugLog() << "UpdateDialog(167): " << path << "\n";
    return false;
  }

  std::shared_ptr<ProgressBoxIC> progress = ui.openCopyProgress(entry.length, entry.url, path);
  ProgressScope scope(update, progress.get());
  // The sink's limit is the announced length, so a server that sends more fails at the first piece
  // past it.
  StreamFile sink(file.get(), entry.length);
  sink.setInterfaceCallback(progress.get());
  if (!update.get(entry.url, sink)) {
    DebugLog() << "UpdateDialog(177): " << entry.url << "\n";
    return false;
  }
  // get returns true when the peer closes, even early, so a short download is caught only here.
  if (sink.written() != entry.length) {
    DebugLog() << "UpdateDialog(190): " << path << " " << sink.written() << " " << entry.length << "\n";
    return false;
  }
  // From here on only the sealed copy counts: it is what gpgv reads and what
  // runs, so a change to the file on disk can reach neither.
  UniqueFd sealed = sealedCopy(file.get(), entry.length);
  file.reset();
  if (!sealed.valid()) {
    DebugLog() << "UpdateDialog(191): " << path << "\n";
    return false;
  }
  if (!signatureIsGood(update, folder, sealed.get(), entry, settings.keyring)) return false;
  // Cancel gets a last chance after verification and before the installer starts.
  update.check();
  if (!startInstaller(sealed.get(), name)) {
    DebugLog() << "UpdateDialog(201): " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

UpdateSettings updateSettings(const Config& config) {
  UpdateSettings settings;
  settings.updateUrl = config.getString("Update URL");
  // Worked: name "Tool" and revision "2.1" give "Tool 2.1", the text that isNewerVersion and the
  // question compare against.
  settings.currentVersion = config.getString("Program Name") + " " + config.getString("Program Revision");
  settings.keyring = config.getString("Update Keyring");
  // An empty keyring stays empty and later fails in isRegularFile.
  if (!settings.keyring.empty() && !g_path_is_absolute(settings.keyring.c_str())) {
    settings.keyring = dataFile(settings.keyring);
  }
  settings.temporaryDirectory = g_get_tmp_dir();
  return settings;
}

UpdateQuestion updateQuestion(const FeedEntry& entry, const std::string& currentVersion) {
  UpdateQuestion question;
  question.title = _("Update");
  question.availableMarkup =
      "<b><i>" + formatText(_("%1 is available."), "<span color='blue'>" + escapeMarkup(entry.version) + "</span>") +
      "</i></b>";
  question.releaseNotesLabel = _("_Show Release Notes");
  question.releaseNotesUrl = entry.releaseNotesUrl;
  question.currentMarkup = formatText(_("You are using %1 now.\nWould you like to install the new version?"),
                                      "<span color='blue'><i>" + escapeMarkup(currentVersion) + "</i></span>");
  return question;
}

bool openReleaseNotes(const std::string& url) {
  const bool web = g_str_has_prefix(url.c_str(), "http://") || g_str_has_prefix(url.c_str(), "https://");
  if (!web) {
    DebugLog() << "UpdateDialog(62): " << url << "\n";
    return false;
  }
  return SystemOpen(url);
}

bool checkForUpdate(UpdateUi& ui, const UpdateSettings& settings) {
  // With no URL configured, nothing touches the network.
  if (settings.updateUrl.empty()) {
    DebugLog() << "UpdateDialog(73)\n";
    return false;
  }
  Update update;
  update.setPort(settings.port);
  try {
    FeedEntry entry;
    {
      std::shared_ptr<ProgressBoxIC> progress = ui.openProgress(_("Looking for updates"));
      ProgressScope scope(update, progress.get());
      if (!update.readFeed(settings.updateUrl, entry)) {
        DebugLog() << "UpdateDialog(91): " << settings.updateUrl << "\n";
        return false;
      }
    }
    DebugLog() << "UpdateDialog(97): " << entry.version << " " << entry.url << " " << entry.length << " "
               << entry.releaseNotesUrl << "\n";
    if (!isNewerVersion(entry.version, settings.currentVersion)) {
      DebugLog() << "UpdateDialog(99): " << settings.currentVersion << "\n";
      return false;
    }
    // No ends the check with nothing downloaded.
    if (!ui.askUpdate(updateQuestion(entry, settings.currentVersion))) return false;
    return downloadAndStart(ui, settings, update, entry);
  } catch (const InterruptedException&) {
    DebugLog() << "UpdateDialog(184)\n";
    return false;
  }
}
