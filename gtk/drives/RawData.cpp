/*
 * Copies a byte range between a drives-panel item and an image file, in either direction. Saving
 * builds a reader from the item's description and asks for a range. SaveImageChooser then refuses
 * a file that is the item being read or lies on the Source, and any older file of that name is
 * emptied before a file writer copies into it. Restoring refuses the Source and mounted devices
 * before building the item's writer. RestoreImageChooser keeps the image off the item, the range
 * is aligned to the device's sector size, and a warning must be accepted before copying. Both
 * directions hand copyRange a RawCopyInterface, which routes the copy's questions, progress and
 * closing message to windows.
 */
#include "gtk/drives/RawData.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gtk/dialogs/FileChooser.h"
#include "gtk/dialogs/InputDialogs.h"
#include "gtk/dialogs/MessageDialog.h"
#include "gtk/dialogs/ProgressBox.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "storage/CopyRange.h"
#include "storage/Description.h"
#include "storage/VirtualDriver.h"
#include "storage/linux/SourceGuard.h"
#include "storage/linux/ReaderDevice.h"

namespace gtk {

namespace {

// Width handed to every progress box that RawCopyInterface creates.
constexpr int kProgressWidth = 480;

// The range copy's questions go to the windows as they are; its progress gets
// a window with a percentage, and its one statement, the closing "Complete",
// is information rather than an error.
class RawCopyInterface : public FrTreeInterface {
 public:
  // total is the number of bytes the command will copy, not the item's size, so each progress
  // window's scale matches the chosen range.
  RawCopyInterface(Interface& ui, GtkWindow* window, uint64_t total) : ui_(ui), window_(window), total_(total) {}
  // Questions keep the caller's Interface and its answer; anything else is shown as a closable
  // information message, and showMessage's result is returned.
  int message(bool question, const std::string& text, bool defaultNo, const char* checkText) override {
    if (question) return ui_.message(true, text, defaultNo, checkText);
    return showMessage(kMessageInfoClose, text, window_);
  }
  std::shared_ptr<ProgressBoxIC> createProgress(const std::string& title) override {
    // A new box is made for each request, always scaled to total_ and starting at 0.
    auto box = std::make_shared<ProgressBox>(window_, ProgressBox::kProgress, total_, 0, kProgressWidth);
    box->setText(kProgressTitle, title);
    return box;
  }

 private:
  // Held by reference: the Interface must outlive this object, as state.ui does in both commands.
  Interface& ui_;
  GtkWindow* window_;
  uint64_t total_;
};

// Builds a one-file description in the same "key=value|key=value" form that descriptionValue
// reads, for example "/tmp/a.img" becomes "type=file|id=/tmp/a.img".
std::string fileDescription(const std::string& path) { return "type=file|id=" + path; }

// The image Save Raw Data writes must be neither what it reads nor the Source.
class SaveImageChooser : public FileChooser {
 public:
  SaveImageChooser(const AppState& state, const std::string& readDescription)
      : state_(state), readDescription_(readDescription) {}

 protected:
  // Runs two checks in order and stops at the first hit, showing the reason over the chooser
  // dialog. The first check is against the paths the read description resolves to, and the second
  // against whatever the current Source reads. True accepts the path.
  bool validate(GtkWindow* dialog, const std::string& path) override {
    std::string why;
    // What the copy reads, resolved as buildReader resolves the line it opens.
    if (writesToSource(path, descriptionPaths(readDescription_, state_.virtualDrivers), why, systemSourceRoots())) {
      showMessage(kMessageError,
                  formatText(_("%1 holds the data being saved: choose another file."), escapeMarkup(path)) + "\n" +
                      escapeMarkup(why),
                  dialog);
      return false;
    }
    if (writesToCurrentSource(state_.analyzer, state_.virtualDrivers, path, why)) {
      showMessage(kMessageError,
                  formatText(_("%1 is on the Source: writing it would change the data being recovered."),
                             escapeMarkup(path)) +
                      "\n" + escapeMarkup(why),
                  dialog);
      return false;
    }
    return true;
  }

 private:
  const AppState& state_;
  // A copy of the description, so the chooser does not depend on the caller's string; state_ is a
  // reference, so AppState must outlive the chooser.
  const std::string readDescription_;
};

// The image Restore Raw Data reads must not lie on the item it writes.
class RestoreImageChooser : public FileChooser {
 public:
  RestoreImageChooser(const AppState& state, const std::string& targetDescription)
      : state_(state), targetDescription_(targetDescription) {}

 protected:
  bool validate(GtkWindow* dialog, const std::string& path) override {
    // A set of members is written member by member, so the image must lie on none of them.
    bool onTarget = false;
    std::string why;
    // The roles are swapped from SaveImageChooser: each target path is the written one and the
    // image is the only path it must not touch. Once one target hits, || skips the remaining
    // checks.
    for (const std::string& target : descriptionPaths(targetDescription_, state_.virtualDrivers))
      onTarget = onTarget || writesToSource(target, {path}, why, systemSourceRoots());
    if (!onTarget) return true;
    showMessage(kMessageError,
                formatText(_("%1 lies on the item being restored: choose another image."), escapeMarkup(path)),
                dialog);
    return false;
  }

 private:
  const AppState& state_;
  const std::string targetDescription_;
};

// One line per mount, each preceded by a newline, so the result can follow a sentence directly; no
// mounts gives an empty string.
std::string mountsText(const std::vector<MountEntry>& mounts) {
  std::string text;
  for (const MountEntry& mount : mounts)
    text += "\n" + formatText(_("%1 is mounted at %2"), escapeMarkup(mount.device), escapeMarkup(mount.mountPoint));
  return text;
}

}  // namespace

void saveRawDataCommand(AppState& state, GtkWindow* window, const std::string& description) {
  dt::ReaderPtr reader = buildReader(state.virtualDrivers, description, &state.ui);
  // No reader means the command ends here with nothing more shown by this function.
  if (!reader) return;
  const uint64_t limit = reader->size();
  // An empty item is refused before any dialog, since there would be no range to ask for.
  if (limit == 0) {
    state.ui.error(formatText(_("%1 holds no data to save."), escapeMarkup(descriptionValue(description, "id"))));
    return;
  }
  // The proposed range is the whole item; askRange may narrow both values. For a 4096-byte item it
  // proposes offset 0 and size 4096.
  uint64_t offset = 0;
  uint64_t size = limit;
  if (!askRange(window, _("Save Raw Data"), limit, offset, size)) return;
  SaveImageChooser chooser(state, description);
  if (!chooser.saveFile(window, "data.img", _("Save Raw Data"), true)) return;
  const std::string path = chooser.path();
  // An older image of that name goes entirely: nothing of it may remain past the new end.
  if (::access(path.c_str(), F_OK) == 0 && ::truncate(path.c_str(), 0) != 0) {
    state.ui.error(formatText(_("Cannot write to file:\n%1"), escapeMarkup(path)) + "\n(" +
                   escapeMarkup(std::strerror(errno)) + ")");
    return;
  }
  dt::WriterPtr writer = buildWriter(fileDescription(path), &state.ui);
  if (!writer) return;
  RawCopyInterface copy(state.ui, window, size);
  // size bytes read from the item at offset land at the start of the image.
  copyRange(copy, _("Save Raw Data"), size, *reader, offset, *writer, 0);
}

void restoreRawDataCommand(AppState& state, GtkWindow* window, const std::string& description) {
  const std::string id = descriptionValue(description, "id");
  const std::string type = descriptionValue(description, "type");
  std::string why;
  // The check uses the item's id alone, before any writer is opened or any question is asked.
  if (writesToCurrentSource(state.analyzer, state.virtualDrivers, id, why)) {
    state.ui.error(formatText(_("%1 is the Source or a part of it: restoring onto it would change the data being "
                                "recovered."),
                              escapeMarkup(id)));
    return;
  }
  // Only devices can be mounted; files and other types skip this check.
  if (type == "drive" || type == "partition" || type == "floppy") {
    const std::vector<MountEntry> mounts = mountsOf(id, systemSourceRoots());
    if (!mounts.empty()) {
      state.ui.error(formatText(_("%1 is in use and cannot be written:"), escapeMarkup(id)) + mountsText(mounts) +
                     "\n\n" + _("Unmount it first."));
      return;
    }
  }
  dt::WriterPtr writer = buildWriter(description, &state.ui);
  if (!writer) return;
  // The room comes from the description's "size" field, not from the writer.
  const uint64_t limit = descriptionNumber(description, "size");
  if (limit == 0) {
    state.ui.error(formatText(_("%1 has no room to restore into."), escapeMarkup(id)));
    return;
  }
  RestoreImageChooser chooser(state, description);
  if (!chooser.openFile(window, _("Restore Raw Data"))) return;
  dt::ReaderPtr reader = buildReader(state.virtualDrivers, fileDescription(chooser.path()), &state.ui);
  if (!reader) return;
  // A device is written in whole sectors.
  uint64_t alignment = 1;
  // A plain file keeps an alignment of 1, so any byte offset and size may be chosen.
  if (auto* device = dynamic_cast<dt::ReaderDevice*>(writer.get())) alignment = device->sectorSize();
  uint64_t offset = 0;
  // The proposed size is the whole image; askRange gets the item's size as the limit, so the two
  // can differ.
  uint64_t size = reader->size();
  if (size == 0) {
    state.ui.error(formatText(_("%1 holds no data to restore."), escapeMarkup(chooser.path())));
    return;
  }
  if (!askRange(window, _("Restore Raw Data"), limit, offset, size, alignment)) return;
  const int answer = showMessage(kMessageWarning,
                                 _("<span color=\"red\">Warning:</span> Data on this drive will be lost!\n\nAre you "
                                   "sure you want to continue?"),
                                 window, true);
  // Any answer that carries the kMessageNotYes bit cancels, including closing the window.
  if (answer & kMessageNotYes) return;
  RawCopyInterface copy(state.ui, window, size);
  // The image is always read from its start; offset is the position on the item.
  copyRange(copy, _("Restore Raw Data"), size, *reader, 0, *writer, offset);
}

}  // namespace gtk
