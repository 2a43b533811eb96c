#pragma once
// The clone wizard's last page: the area of the Source to copy and where on
// the Destination it goes. The copy itself is the clone engine's; the page
// shows its fields and keeps them current while it copies, so that OK after
// a stop goes on where the copy stopped.
#include <gtk/gtk.h>

#include "gtk/AppState.h"
#include "gtk/wizard/WizardWindow.h"

struct CloneArea;
class Clone;

namespace gtk {

class WizardPageClone : public WizardPage {
 public:
  WizardPageClone(WizardWindow& wizard, AppState& state, bool mayGoBack)
      : WizardPage(wizard, mayGoBack), state_(state) {}
  int run() override;

 private:
  void build(const Clone& clone);
  void readFields(CloneArea& area) const;
  void showFields(const CloneArea& area);
  // Copies the area once the person has agreed; true when all of it was copied.
  bool copy(Clone& clone);

  AppState& state_;
  GtkWidget* sourceStart_ = nullptr;
  GtkWidget* sectors_ = nullptr;
  GtkWidget* destinationStart_ = nullptr;
};

}  // namespace gtk
