#pragma once
// The wizard's drive pages: choosing the Source (to scan or to clone) or the
// clone Destination in the drives panel.
#include "gtk/AppState.h"
#include "gtk/wizard/WizardWindow.h"

namespace gtk {

class WizardPageDrives : public WizardPage {
 public:
  enum Mode : int {
    kSource = 0,            // the Source to scan and recover from
    kCloneSource = 2,       // the Source to clone
    kCloneDestination = 3,  // where the clone is written
  };

  WizardPageDrives(WizardWindow& wizard, AppState& state, bool mayGoBack, Mode mode = kSource)
      : WizardPage(wizard, mayGoBack), state_(state), mode_(mode) {}
  int run() override;

 private:
  // Makes the chosen row the Source; false keeps the page open.
  bool openSelection(const std::string& description, const std::string& treePath);
  // Makes the chosen row the clone Destination; false keeps the page open.
  bool openDestination(const std::string& description, const std::string& treePath);

  AppState& state_;
  Mode mode_;
};

}  // namespace gtk
