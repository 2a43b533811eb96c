#pragma once
// The wizard's first page: choosing the Source in the drives panel.
#include "gtk/AppState.h"
#include "gtk/WizardWindow.h"

namespace gtk {

class WizardPageDrives : public WizardPage {
 public:
  // Only the source mode exists so far; the clone pages bring theirs.
  WizardPageDrives(WizardWindow& wizard, AppState& state, bool mayGoBack) : WizardPage(wizard, mayGoBack), state_(state) {}
  int run() override;

 private:
  // Makes the chosen row the Source; false keeps the page open.
  bool openSelection(const std::string& description, const std::string& treePath);

  AppState& state_;
};

}  // namespace gtk
