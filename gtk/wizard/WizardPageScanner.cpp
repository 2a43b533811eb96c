/*
 * Runs the scan page: it fills the wizard with spin buttons for the area to scan and six counter
 * fields, then loops on the wizard's runPage until a successful Next or another response ends the
 * page. While a scan runs, the page is also the scan's progress callback. scanArea points
 * progress_ at a ProgressBox on its own stack, and the Analyzer's check, setText and setValue
 * calls arrive through the ProgressBoxIC overrides. Those update the counters directly and forward
 * progress to the box. AppState carries the Analyzer, the Source id the scan was set up for and
 * the ui used for messages; an unsaved scan is offered for saving whenever the page ends.
 */
#include "gtk/wizard/WizardPageScanner.h"

#include <algorithm>

#include "gtk/EngineOptions.h"
#include "gtk/wizard/LbaFields.h"
#include "gtk/dialogs/MessageDialog.h"
#include "gtk/wizard/ScanFileCommands.h"
#include "gtk/dialogs/Stock.h"
#include "gtk/dialogs/UiFile.h"
#include "discovery/FsKinds.h"
#include "discovery/SectorSizeNote.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "session/Analyzer.h"
#include "session/ScanWords.h"
#include "storage/Sector.h"

namespace gtk {

namespace {

constexpr int kProgressWidth = 600;
// The dialog's buttons answer with the kind they stand for.
constexpr int kQuickResponse = static_cast<int>(ScanKind::Quick);
// scanArea casts a dialog response straight back to ScanKind, so each button's response must equal
// its kind's value; any other response, such as Cancel, starts no scan.
constexpr int kDeepResponse = static_cast<int>(ScanKind::Deep);

// The layout's counter fields in the order of WizardPageScanner::Counter.
const char* const kCounterIds[] = {"counter-tables",      "counter-boots", "counter-fats",
                                   "counter-directories", "counter-ntfs",  "counter-cbr"};

}  // namespace

// Builds the page from WizardPageScanner.ui into the wizard's page area; clearPage destroys it all
// again, so run calls this on every entry to the page.
void WizardPageScanner::build() {
  Driver& source = state_.analyzer.driver();
  const uint64_t total = source.sectorCount();
  const UiFile ui("WizardPageScanner.ui");
  gtk_label_set_text(GTK_LABEL(ui.widget("source")), source.facts().label.c_str());
  startLba_ = ui.widget("start-lba");
  sectors_ = ui.widget("sectors");
  // Both spin buttons are bounded by the Source's sector count, so neither the start nor the count
  // can be entered past the end.
  for (GtkWidget* spin : {startLba_, sectors_}) setLbaLimit(spin, total);
  for (int i = 0; i < kCounters; ++i) counters_[i] = ui.widget(kCounterIds[i]);
  // The Clear button ends the wizard's runPage with kResponseClearScan, which run handles by
  // dropping the results.
  g_signal_connect_swapped(ui.widget("clear"), "clicked", G_CALLBACK(+[](WizardWindow* wizard) {
                             wizard->respond(WizardPageScanner::kResponseClearScan);
                           }),
                           &wizard_);
  gtk_box_pack_start(GTK_BOX(wizard_.pageArea()), ui.widget("content"), FALSE, FALSE, 0);
  wizard_.addPageButton(_("_Load Scan"), kResponseLoadScan);
}

// Resets the Analyzer's scan only the first time a Source id is seen, so coming back to the page
// with the same Source keeps the scan and its counters; run empties scanSetUpFor before calling
// this to force a reset.
void WizardPageScanner::setUpAnalyzer() {
  const std::string id = state_.analyzer.driver().facts().id;
  if (state_.scanSetUpFor == id) return;
  // A new Source's Analyzer holds an empty scan named after the Source.
  state_.analyzer.extent() = ScanExtent{state_.analyzer.driver().facts().savedLabel, 0, 0};
  state_.scanSetUpFor = id;
  state_.scanExists = true;
}

// Fills the spins with the next area: the start gets startLba + endLba capped at the sector count,
// and the count gets the rest. Example: total 5000, startLba 0, endLba 1200 give start 1200 and
// 3800 sectors; an endLba of 6000 gives start 5000 and 0 sectors.
void WizardPageScanner::showResumePoint() {
  const uint64_t total = state_.analyzer.driver().sectorCount();
  const ScanExtent& extent = state_.analyzer.extent();
  const uint64_t resume = std::min(total, extent.startLba + extent.endLba);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(startLba_), double(resume));
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(sectors_), double(total - resume));
}

void WizardPageScanner::showCounter(int counter, const std::string& text) {
  gtk_entry_set_text(GTK_ENTRY(counters_[counter]), text.c_str());
}

void WizardPageScanner::showNtfs() {
  // The field shows the record count, then the collected system records in parentheses; both
  // halves come from the fields, so an update of one keeps the other.
  showCounter(kNtfs, formatCount(ntfsRecords_) + " (" + formatCount(ntfsCollected_) + ")");
}

// Fills every counter from the Analyzer's stored results; run calls it before each runPage, so a
// loaded or cleared scan shows at once.
void WizardPageScanner::refreshCounters() {
  const ScanResults& results = state_.analyzer.results();
  showCounter(kTables, formatCount(results.partitionTables.size()));
  showCounter(kBoots, formatCount(results.bootSectors.size()));
  showCounter(kFats, formatCount(results.fatStarts.size()));
  showCounter(kDirectories, formatCount(results.directoryRuns.size()));
  ntfsRecords_ = results.ntfsRecordCount();
  ntfsCollected_ = results.ntfsSystemRecords.size();
  showNtfs();
  showCounter(kCbr, formatCount(state_.analyzer.foundFiles().size()));
}

void WizardPageScanner::check() {
  // Progress calls come only from the scan that scanArea starts; outside it progress_ is null and
  // they are dropped.
  if (progress_) progress_->check();
}

void WizardPageScanner::setText(uint64_t kind, const std::string& text) {
  if (progress_) progress_->setText(kind, text);
}

void WizardPageScanner::setValue(uint64_t kind, uint64_t value) {
  switch (kind) {
    case kValuePosition:
      // The scan reports sectors; the progress window counts bytes.
      gtk_spin_button_set_value(GTK_SPIN_BUTTON(startLba_), double(value));
      // The box's total is (start + count) sectors in bytes, so the bar measures from LBA 0.
      // Example: scanning 900 sectors from sector 100 starts the bar at 10%, not 0.
      if (progress_) progress_->setValue(kValuePosition, value * kSectorSize);
      break;
    case kValueAdvance:
      if (progress_) progress_->setValue(kValueAdvance, value);
      break;
    case kValuePartitionTables:
      showCounter(kTables, formatCount(value));
      break;
    case kValueBootSectors:
      showCounter(kBoots, formatCount(value));
      break;
    case kValueFats:
      showCounter(kFats, formatCount(value));
      break;
    case kValueDirectories:
      showCounter(kDirectories, formatCount(value));
      break;
    case kValueNtfsRefresh:
      // NTFS counts arrive as two separate values; each one updates its half, and the field is
      // redrawn from both.
      ntfsCollected_ = value;
      showNtfs();
      break;
    case kValueNtfsRecords:
      ntfsRecords_ = value;
      showNtfs();
      break;
    case kValueCbrFiles:
      showCounter(kCbr, formatCount(value));
      break;
    // Kinds the page has no field for are ignored.
    default:
      break;
  }
}

// Probes the start sector first: when it holds a recognised volume the user picks Quick or Deep,
// otherwise Deep runs without asking.
bool WizardPageScanner::scanArea(uint64_t start, uint64_t count) {
  Analyzer& analyzer = state_.analyzer;
  const VolumeParams probe = analyzer.probeStartSector(start);
  ScanKind kind = ScanKind::Deep;
  if (volumeFound(probe)) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), _("Select Scan Type"));
    gtk_window_set_transient_for(GTK_WINDOW(dialog), wizard_.window());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_add_button(GTK_DIALOG(dialog), _("_Quick Scan"), kQuickResponse);
    gtk_dialog_add_button(GTK_DIALOG(dialog), _("_Deep Scan"), kDeepResponse);
    addStockButton(GTK_DIALOG(dialog), "gtk-cancel", GTK_RESPONSE_CANCEL);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))),
                       messageContent("dialog-question",
                                      _("Quick Scan assumes that the file system is intact.\n\nIf there is "
                                        "corruption/damage or the results of the Quick Scan are not what you expect, "
                                        "use Deep Scan.")),
                       TRUE, TRUE, 0);
    gtk_widget_show_all(dialog);
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Cancel or closing the dialog starts nothing and keeps the page open.
    if (response != kQuickResponse && response != kDeepResponse) return false;
    kind = static_cast<ScanKind>(response);
  }
  // Only Deep Scan needs the patterns file; a nonzero problem code stops it before any progress
  // window opens.
  if (kind == ScanKind::Deep) {
    if (const int problem = analyzer.patternsProblem()) {
      state_.ui.error(escapeMarkup(session::patternsUnreadableText(analyzer.patternsFile(), problem)));
      return false;
    }
  }
  // The box lives on this stack frame, and progress_ points at it only while the scan call runs,
  // so no callback can reach it after it is gone.
  ProgressBox box(wizard_.window(), ProgressBox::kProgress, (start + count) * kSectorSize, 0, kProgressWidth);
  box.setText(kProgressTitle, _("Scanning Source"));
  progress_ = &box;
  if (kind == ScanKind::Quick) {
    // Quick Scan is given the probe's result and not the count.
    analyzer.quickScan(start, probe, this, analyzerScanOptions());
  } else {
    analyzer.scan(start, count, this, analyzerScanOptions());
  }
  progress_ = nullptr;
  // The Analyzer keeps what a cancelled scan found; the page offers the rest.
  return !box.cancelled();
}

bool WizardPageScanner::next() {
  const uint64_t total = state_.analyzer.driver().sectorCount();
  // Clamps the spins to the Source: start at most the sector count, count at most what lies after
  // start. Example: total 1000, start 1200, sectors 50 give start 1000 and count 0, so no scan
  // runs and only the existing results are laid out.
  const uint64_t start = std::min(lbaSpinValue(startLba_), total);
  const uint64_t count = std::min(lbaSpinValue(sectors_), total - start);
  // A cancelled or refused scan keeps the page open.
  if (count != 0 && !scanArea(start, count)) return false;
  if (!state_.analyzer.foundFilesNote().empty()) state_.ui.information(false, escapeMarkup(state_.analyzer.foundFilesNote()));
  // Rebuilt after every Next, with or without a scan, from whatever results the Analyzer holds.
  state_.analyzer.createCollectionAndLayout(analyzerLayoutOptions());
  // With no partition and no found file there is nothing for the next page, so the page stays
  // open, adding the sector-size note when there is one.
  if (state_.analyzer.selectPartitionList().empty() && state_.analyzer.foundFiles().empty()) {
    const std::string note = unsupportedSectorSizeNote(state_.analyzer.driver());
    state_.ui.information(false, std::string(_("No valid file system was found during the scan.")) +
                                     (note.empty() ? std::string() : "\n\n" + escapeMarkup(note)));
    return false;
  }
  return true;
}

// The content is built fresh on each entry, and the PageContentScope clears it on every return
// path.
int WizardPageScanner::run() {
  wizard_.clearPage();
  wizard_.setPage(_("Scan"),
                  std::string(_("Scan Source that has the data you want to recover.")) + _(" Press F1 for more Help."),
                  mayGoBack_, "scan");
  build();
  PageContentScope content(wizard_);
  setUpAnalyzer();
  int response = kResponseClosed;
  for (;;) {
    // Each round redraws the spins and counters, since a load or clear between rounds changes the
    // Analyzer.
    showResumePoint();
    refreshCounters();
    response = wizard_.runPage();
    if (response == kResponseNext) {
      if (next()) break;
    } else if (response == kResponseClearScan) {
      state_.analyzer.clearScanResults();
      // Forgetting the Source id makes setUpAnalyzer reset the extent just as it would for a new
      // Source.
      state_.scanSetUpFor.clear();
      setUpAnalyzer();
    } else if (response == kResponseLoadScan) {
      loadScanCommand(state_);
    } else {
      // Back, Closed and any other response end the page and go back to runWizard.
      break;
    }
  }
  // Runs on every exit, whether Next, Back or close, whenever the scan is not saved.
  if (!state_.analyzer.saved()) saveScanCommand(state_, true);
  return response;
}

}  // namespace gtk
