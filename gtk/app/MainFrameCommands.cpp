// What the main window's menus and tool bar do.
#include "gtk/Help.h"
#include "gtk/app/AboutWindow.h"
#include "gtk/app/MainFrame.h"
#include "gtk/app/QuitDialog.h"
#include "gtk/browser/BrowserRecover.h"
#include "gtk/dialogs/MessageDialog.h"
#include "gtk/dialogs/PreferencesDialog.h"
#include "gtk/wizard/ScanFileCommands.h"
#include "gtk/wizard/WizardPageClone.h"
#include "gtk/wizard/WizardPageDrives.h"
#include "gtk/wizard/WizardPageScanner.h"
#include "gtk/wizard/WizardPageSelectFs.h"
#include "main/Intl.h"
#include "main/SaveDebug.h"
#include "main/Settings.h"

namespace gtk {

// The WizardWindow and its pages are destroyed at the end of the inner block, before the browser
// and the tip are shown.
void MainFrame::wizard() {
  bool finished = false;
  {
    WizardWindow window(GTK_WINDOW(window_), state_.ui);
    std::vector<std::unique_ptr<WizardPage>> pages;
    // The drives page cannot go back; the scanner and file system pages can.
    pages.push_back(std::make_unique<WizardPageDrives>(window, state_, false));
    pages.push_back(std::make_unique<WizardPageScanner>(window, state_, true));
    pages.push_back(std::make_unique<WizardPageSelectFs>(window, state_, true));
    finished = runWizard(pages);
  }
  if (finished) {
    showFileBrowser();
    state_.ui.information(false, _("Tip: use &lt;space&gt; button or right mouse click menu to check/uncheck "
                                   "directories and files for recovery."));
  } else if (!state_.analyzer.selectPartitionList().empty() || !state_.analyzer.foundFiles().empty()) {
    state_.ui.information(false, _("To avoid having to rescan the Source Drive, use Select Partition from the Menu "
                                   "Bar."));
  }
  // Runs after showFileBrowser, so a new browser enables the browser commands and sets the help
  // context to "tree".
  updateActions();
}

// Only the file system page, with no way back, so the results of the earlier scan are chosen among
// again.
void MainFrame::selectPartition() {
  bool finished = false;
  {
    WizardWindow window(GTK_WINDOW(window_), state_.ui);
    std::vector<std::unique_ptr<WizardPage>> pages;
    pages.push_back(std::make_unique<WizardPageSelectFs>(window, state_, false));
    finished = runWizard(pages);
  }
  if (finished) showFileBrowser();
  updateActions();
}

void MainFrame::cloneCommand() {
  WizardWindow window(GTK_WINDOW(window_), state_.ui);
  std::vector<std::unique_ptr<WizardPage>> pages;
  pages.push_back(std::make_unique<WizardPageDrives>(window, state_, false, WizardPageDrives::kCloneSource));
  pages.push_back(std::make_unique<WizardPageDrives>(window, state_, true, WizardPageDrives::kCloneDestination));
  pages.push_back(std::make_unique<WizardPageClone>(window, state_, true));
  runWizard(pages);
  // Choosing another Source for the clone drops the scan of the one before.
  updateActions();
}

// Each browser command goes through browserOrHint; with no browser the hint is shown and the
// command does nothing.
void MainFrame::recover() {
  if (TreeInterfaceImpl* browser = browserOrHint()) recoverCommand(*browser, state_.destinationChooser);
}

// Qualified with gtk:: to call the free function rather than this member of the same name.
void MainFrame::saveScanCommand() { gtk::saveScanCommand(state_, false); }

// Returns silently when no debug log is kept; a failed save shows its failure text escaped, since
// error takes markup.
void MainFrame::saveDebugCommand() {
  if (!saveDebugAvailable()) return;
  FileChooser chooser;
  if (!chooser.saveFile(GTK_WINDOW(window_), kSaveDebugFileName, _("Save File"), true)) return;
  if (!saveDebug(chooser.path())) state_.ui.error(escapeMarkup(saveDebugFailureText(chooser.path())));
}

void MainFrame::viewFile() {
  if (TreeInterfaceImpl* browser = browserOrHint()) browser->viewFile();
}

void MainFrame::information() {
  if (TreeInterfaceImpl* browser = browserOrHint()) browser->information();
}

void MainFrame::listReport() {
  if (TreeInterfaceImpl* browser = browserOrHint()) browser->report(false, state_.reportChooser);
}

void MainFrame::properties() {
  if (TreeInterfaceImpl* browser = browserOrHint()) browser->propertiesOfCurrent();
}

void MainFrame::addressMapReport() {
  if (TreeInterfaceImpl* browser = browserOrHint()) browser->report(true, state_.reportChooser);
}

void MainFrame::preferences() { showPreferences(GTK_WINDOW(window_), Settings::instance()); }

void MainFrame::findFile() {
  if (TreeInterfaceImpl* browser = browserOrHint()) browser->findFile();
}

void MainFrame::findNextFile() {
  if (TreeInterfaceImpl* browser = browserOrHint()) browser->findNextFile();
}

void MainFrame::selectByMask() {
  if (TreeInterfaceImpl* browser = browserOrHint()) browser->selectByMask();
}

void MainFrame::filterByStatus() {
  if (TreeInterfaceImpl* browser = browserOrHint()) browser->filterByStatus();
}

// helpContext_ is set by updateActions: "tree" while a browser exists, otherwise "index".
void MainFrame::helpCommand() { showHelp(GTK_WINDOW(window_), helpContext_); }

void MainFrame::supportCommand() { showHelp(GTK_WINDOW(window_), "support"); }

void MainFrame::aboutCommand() { showAbout(GTK_WINDOW(window_), state_.config); }

// Quit Text is written on every quit, empty when there is nothing to warn about, so an earlier
// warning does not carry over. The warning appears only when a scan exists, a driver is open and
// the analyzer reports it unsaved.
void MainFrame::quit() {
  std::string quitText;
  if (state_.scanExists && state_.analyzer.hasDriver() && !state_.analyzer.saved())
    quitText = std::string("<span foreground=\"red\">") + _("Warning") + ":</span> " + _("scan file is not saved");
  state_.config.set("Quit Text", quitText);
  const int result = runQuitDialog(GTK_WINDOW(window_), state_.config);
  // Cancel keeps the program running; any other result becomes the exit code, and the window
  // closes.
  if (result == kQuitCancelled) return;
  exitCode_ = result;
  close();
}

}  // namespace gtk
