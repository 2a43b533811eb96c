/*
 * Runs the wizard page where the Source is chosen in the drives panel, and opens the chosen entry
 * as the analyzer's driver. run builds the page, ties selection and activation to the Next button,
 * preselects the row matching the current driver's ID_PATH, then loops on the page's responses
 * until Next opens a Source or another response ends the page. openSelection keeps the scan state
 * when the new driver has the same ID as the current one; otherwise it resets the analyzer and
 * clears the scan flags in state_.
 */
#include "gtk/WizardPageDrives.h"

#include "gtk/DrivesMenu.h"
#include "gtk/DrivesPanel.h"
#include "gtk/SourceOpen.h"
#include "main/Intl.h"

namespace gtk {

int WizardPageDrives::run() {
  wizard_.clearPage();
  wizard_.setPage(_("Select Source"),
                  std::string(_("Select the Source Drive, Partition or File that has the data you want to scan and "
                                "recover.")) +
                      " " + _(" Press F1 for more Help."),
                  mayGoBack_, "source");
  DrivesPanel panel(state_.drives, drivesTopLevel(state_), false);
  gtk_box_pack_start(GTK_BOX(wizard_.pageArea()), panel.widget(), TRUE, TRUE, 0);
  DrivesMenu menu(state_, panel, wizard_.window());
  wizard_.addPageWidget(menu.button());
  PageContentScope content(wizard_);
  // Next is enabled only while the selected row may be chosen; activating such a row acts as
  // pressing Next.
  panel.onSelectionChanged([&] { wizard_.setNextSensitive(DrivesPanel::mayBeChosen(panel.selected())); });
  panel.onActivated([&] {
    if (DrivesPanel::mayBeChosen(panel.selected())) wizard_.respond(kResponseNext);
  });
  if (state_.analyzer.hasDriver()) panel.selectByPath(state_.analyzer.driver().properties().get("ID_PATH"));
  wizard_.setNextSensitive(DrivesPanel::mayBeChosen(panel.selected()));

  for (;;) {
    const int response = wizard_.runPage();
    if (response != kResponseNext) return response;
    const std::string chosen = panel.selected();
    // A Next on a row that may not be chosen keeps the page open instead of ending it.
    if (!DrivesPanel::mayBeChosen(chosen)) continue;
    // A failed open (null driver) also loops, so the person stays on this page to pick again.
    if (openSelection(DrivesPanel::plainDescription(chosen), panel.selectedPath())) return response;
  }
}

bool WizardPageDrives::openSelection(const std::string& description, const std::string& treePath) {
  DriverPtr driver = openSourceDriver(description, treePath, state_.virtualDrivers, state_.ui);
  if (!driver) return false;
  Analyzer& analyzer = state_.analyzer;
  // The same Source again keeps its scan; another one starts afresh.
  if (analyzer.hasDriver() && analyzer.driver().properties().get("ID") == driver->properties().get("ID")) {
    analyzer.driver().properties().set("ID_PATH", treePath);
    return true;
  }
  analyzer.reset(driver);
  state_.scanExists = false;
  state_.scanSetUpFor.clear();
  return true;
}

}  // namespace gtk
