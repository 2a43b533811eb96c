/*
 * Saves the Analyzer's scan to a file chosen through the shared scan chooser, or loads one back.
 * Saving can first ask whether to save at all, and it confirms where the file went.
 */
#include "gtk/wizard/ScanFileCommands.h"

#include "gtk/dialogs/MessageDialog.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "session/SavedScan.h"

namespace gtk {

bool saveScanCommand(AppState& state, bool askFirst) {
  if (askFirst) {
    const int answer = state.ui.message(
        true,
        _("Saving a scan allows you to Load the saved scan from the Destination without having to rescan the Source "
          "again. This would be useful if you exited the program and re-entered it later to recover data.\n\nDo you "
          "want to save the scan to a file?"),
        false, nullptr);
    // Any answer carrying the kMessageNotYes bit ends the command with false before a file is
    // asked for.
    if (answer & kMessageNotYes) return false;
  }
  // An empty title is passed, and "Scan.bin" is the proposed name.
  if (!state.scanChooser.saveFile(state.ui.window(), "Scan.bin", std::string(), true)) return false;
  const std::string path = state.scanChooser.path();
  // When saveScan fails, no confirmation is shown and the caller gets false.
  if (!saveScan(path, state.analyzer, &state.ui)) return false;
  state.ui.information(
      true, formatText(_("The scan has been saved as %1.\n\nSaving a scan allows you to load the saved scan without "
                         "having to rescan the Source again. This would be useful if you exited the program and "
                         "re-entered it later to recover data."),
                       escapeMarkup(path)));
  return true;
}

bool loadScanCommand(AppState& state) {
  if (!state.scanChooser.openFile(state.ui.window())) return false;
  // The result is loadScan's own, and a cancelled chooser gives false.
  return loadScan(state.scanChooser.path(), state.analyzer, &state.ui);
}

}  // namespace gtk
