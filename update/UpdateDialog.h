#pragma once
// The update check as the program runs it at start: read the feed, offer a
// newer version, download it, check it and start its installer. The windows
// it shows are behind UpdateUi, which the desktop program implements.
#include <cstdint>
#include <memory>
#include <string>

#include "main/Config.h"
#include "main/InterfaceCallback.h"
#include "update/Update.h"

// The "Update" question, its texts translated and ready to show (Pango markup).
// How its window looks (buttons, spacing) is the desktop program's business.
struct UpdateQuestion {
  std::string title;              // "Update"
  std::string availableMarkup;    // the new version is available
  std::string releaseNotesLabel;  // button with a mnemonic; it calls openReleaseNotes(releaseNotesUrl)
  std::string releaseNotesUrl;
  std::string currentMarkup;      // the running version, and whether to install
};

class UpdateUi {
 public:
  virtual ~UpdateUi() = default;
  // A progress window in plain mode (a pulsing bar and one line of text)
  // while the feed is read. Like every progress window it closes when the
  // last handle goes.
  virtual std::shared_ptr<ProgressBoxIC> openProgress(const std::string& text) = 0;
  // A progress window in copy mode over total bytes, with its "File" and
  // "Write to" lines, while the installer downloads.
  virtual std::shared_ptr<ProgressBoxIC> openCopyProgress(uint64_t total, const std::string& file,
                                                          const std::string& writeTo) = 0;
  // The modal question, Yes (focused) and No; true only for Yes.
  virtual bool askUpdate(const UpdateQuestion& question) = 0;
};

struct UpdateSettings {
  std::string updateUrl;       // empty: the check makes no network access at all
  std::string currentVersion;  // "Program Name", a blank and "Program Revision"
  std::string keyring;         // the only keys a download's signature may come from
  std::string temporaryDirectory;
  // Only tests change this, to reach their loopback server; the program uses 80.
  uint16_t port = kHttpPort;
};

// Settings from the configuration: "Update URL", "Update Keyring" (a relative
// path lies in the data directory, never in the working folder), "Program
// Name" and "Program Revision"; the system's temporary directory.
UpdateSettings updateSettings(const Config& config);

UpdateQuestion updateQuestion(const FeedEntry& entry, const std::string& currentVersion);

// What the release-notes button does: opens url with the desktop's opener,
// but only a web address (the feed is not trusted to name other things).
bool openReleaseNotes(const std::string& url);

// True when the installer has been started and the program is to end. Every
// failure and Cancel give false with a debug line only.
bool checkForUpdate(UpdateUi& ui, const UpdateSettings& settings);
