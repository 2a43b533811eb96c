#pragma once
// The wizard's last page: the file systems the analysis found, one of which
// becomes the tree of the file browser.
#include <gtk/gtk.h>

#include "gtk/AppState.h"
#include "gtk/wizard/WizardWindow.h"

namespace gtk {

class WizardPageSelectFs : public WizardPage {
 public:
  WizardPageSelectFs(WizardWindow& wizard, AppState& state, bool mayGoBack)
      : WizardPage(wizard, mayGoBack), state_(state) {}
  int run() override;

  static constexpr int kResponseViewFileSystem = -6;
  // The index column's value of the "Found Files" row.
  static constexpr int kFoundFilesRow = -2;

 private:
  GtkWidget* buildList();
  // The selected row's index, kFoundFilesRow, or -1 when none is selected.
  int selectedRow() const;
  // Builds the tree of the selected row; true when a tree is there afterwards.
  bool chooseSelected();

  AppState& state_;
  GtkWidget* view_ = nullptr;
};

}  // namespace gtk
