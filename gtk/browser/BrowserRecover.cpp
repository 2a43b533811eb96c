/*
 * Runs the Recover command around tree::recoverTicked. It counts the ticked entries, asks for a
 * Destination folder, confirms, recovers and then reports. Tick icons are refreshed after the
 * recovery whatever the outcome. A setup failure ends with a single message. Otherwise any
 * problems are listed, followed by a summary whose check box can open the written report.
 */
#include "gtk/browser/BrowserRecover.h"

#include <ctime>

#include "gtk/EngineOptions.h"
#include "gtk/browser/RecoverWords.h"
#include "gtk/dialogs/MessageDialog.h"
#include "gtk/dialogs/ProgressBox.h"
#include "gtk/dialogs/Stock.h"
#include "gtk/dialogs/TextWindow.h"
#include "main/ConfigFile.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "recover/RecoverCommand.h"

namespace gtk {

namespace {

// "Selected: … Destination: …" with Cancel and Recover; true for Recover.
bool confirm(GtkWindow* parent, const std::string& text) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), _("Information"));
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  addStockButton(GTK_DIALOG(dialog), "gtk-cancel", GTK_RESPONSE_CANCEL);
  GtkWidget* recover = addStockButton(GTK_DIALOG(dialog), "Recover", GTK_RESPONSE_ACCEPT);
  // Recover is both the default and the focused button, so Enter confirms; closing the window
  // counts as cancel.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))),
                     messageContent("dialog-information", escapeMarkup(text)), TRUE, TRUE, 0);
  gtk_widget_show_all(dialog);
  gtk_widget_grab_focus(recover);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_ACCEPT;
}

}  // namespace

void recoverCommand(TreeInterfaceImpl& browser, FileChooser& chooser) {
  Interface& ui = browser.gtkInterface();
  const tree::ParseCounts selected = tree::countTicked(browser.map(), &ui);
  // With no files ticked, a hint is shown instead of the folder chooser.
  if (selected.files == 0) {
    ui.information(false, escapeMarkup(recoverHintText()));
    return;
  }
  // The suggested folder name is built from the current time.
  if (!chooser.saveFile(browser.window(), tree::recoverFolderName(time(nullptr)), _("Select Destination Folder"),
                        true))
    return;
  std::string folder = chooser.path();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!confirm(browser.window(), recoverConfirmText(selected, folder))) return;

  tree::RecoverOptions options;
  options.folderName = baseName(folder);
  options.sizeLimit = fileSizeLimit();
  // When recovery knows the byte total, the box switches to copy mode with that total; progress
  // objects that are not a ProgressBox are left alone.
  options.onProgress = [](ProgressBoxIC& progress, uint64_t totalBytes) {
    if (auto* box = dynamic_cast<ProgressBox*>(&progress)) box->setMode(ProgressBox::kCopy, totalBytes);
  };
  const tree::RecoverResult result = tree::recoverTicked(browser.map(), dirName(folder), ui, options);
  browser.refreshTicks();
  if (result.setupFailed()) {
    // The Destination could not take a single file: one message, no closing report.
    ui.message(false, escapeMarkup(session::recoverSetupText(result)), false, nullptr);
    return;
  }

  const std::string problems = session::recoverProblemsText(result);
  if (!problems.empty()) ui.information(false, escapeMarkup(problems));
  const int answer =
      ui.information(true, escapeMarkup(recoverDoneText(result)), false, _("_View Recovered Files Report Now"));
  // The report opens only if the box was checked and the report file was written.
  if ((answer & kMessageChecked) && result.reportWritten) {
    std::string text;
    readWholeFile(result.reportPath, text);
    showTextWindow(browser.window(), _("Report"), text);
  }
}

}  // namespace gtk
