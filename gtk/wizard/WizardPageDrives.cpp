#include "gtk/wizard/WizardPageDrives.h"

#include "gtk/dialogs/MessageDialog.h"
#include "gtk/drives/DrivesMenu.h"
#include "gtk/drives/DrivesPanel.h"
#include "gtk/wizard/CloneTarget.h"
#include "gtk/wizard/SourceOpen.h"
#include "main/Intl.h"
#include "session/SourceOpen.h"
#include "storage/Description.h"
#include "storage/VirtualDriver.h"

namespace gtk {

int WizardPageDrives::run() {
  wizard_.clearPage();
  const std::string more = std::string(" ") + _(" Press F1 for more Help.");
  switch (mode_) {
    case kSource:
      wizard_.setPage(_("Select Source"),
                      _("Select the Source Drive, Partition or File that has the data you want to scan and recover.") +
                          more,
                      mayGoBack_, "source");
      break;
    case kCloneSource:
      wizard_.setPage(_("Select Source"),
                      _("Select the Source Drive, Partition or File that you want to clone.") + more, mayGoBack_,
                      "clone");
      break;
    case kCloneDestination:
      wizard_.setPage(_("Select Destination"), _("Select the Destination Drive, Partition or File for clone.") + more,
                      mayGoBack_, "clone");
      break;
  }
  // A clone is written to a disk, a partition or a file, never through a virtual driver.
  DrivesPanel panel(state_.drives, drivesTopLevel(state_), mode_ == kCloneDestination);
  gtk_box_pack_start(GTK_BOX(wizard_.pageArea()), panel.widget(), TRUE, TRUE, 0);
  DrivesMenu menu(state_, panel, wizard_.window());
  wizard_.addPageWidget(menu.button());
  PageContentScope content(wizard_);
  panel.onSelectionChanged([&] { wizard_.setNextSensitive(DrivesPanel::mayBeChosen(panel.selected())); });
  panel.onActivated([&] {
    if (DrivesPanel::mayBeChosen(panel.selected())) wizard_.respond(kResponseNext);
  });
  // The Destination chosen before; else the Source's own row, reached along
  // its path, which no clone may overwrite, so that nothing is chosen unread.
  const bool preselected = mode_ == kCloneDestination && panel.selectByPath(state_.destination.treePath);
  if (!preselected && state_.analyzer.hasDriver())
    panel.selectByPath(state_.sourceTreePath);
  wizard_.setNextSensitive(DrivesPanel::mayBeChosen(panel.selected()));

  for (;;) {
    const int response = wizard_.runPage();
    if (response != kResponseNext) return response;
    const std::string chosen = panel.selected();
    if (!DrivesPanel::mayBeChosen(chosen)) continue;
    const std::string description = DrivesPanel::plainDescription(chosen);
    const bool opened = mode_ == kCloneDestination ? openDestination(description, panel.selectedPath())
                                                   : openSelection(description, panel.selectedPath());
    if (opened) return response;
  }
}

bool WizardPageDrives::openSelection(const std::string& description, const std::string& treePath) {
  DriverPtr driver = openSourceDriver(description, state_.virtualDrivers, state_.ui);
  if (!driver) return false;
  Analyzer& analyzer = state_.analyzer;
  state_.sourceTreePath = treePath;
  // The same Source again keeps its scan; another one, or a virtual driver
  // edited since, starts afresh.
  if (analyzer.hasDriver() && session::readsTheSameSource(analyzer.driver().facts(), driver->facts())) return true;
  analyzer.reset(driver);
  state_.scanExists = false;
  state_.scanSetUpFor.clear();
  return true;
}

bool WizardPageDrives::openDestination(const std::string& description, const std::string& treePath) {
  const std::string refusal = cloneTargetRefusal(state_, description);
  if (!refusal.empty()) {
    state_.ui.error(escapeMarkup(refusal));
    return false;
  }
  // Opened once now, so that a Destination that cannot be written is told before the copy is set up.
  if (!buildWriter(description, &state_.ui)) return false;
  state_.destination = Destination{descriptionValue(description, "id"), description, treePath};
  return true;
}

}  // namespace gtk
