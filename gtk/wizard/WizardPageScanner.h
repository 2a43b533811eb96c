#pragma once
// The wizard's scan page: Quick or Deep Scan of an area of the Source with
// live counters, loading a saved scan, clearing the results. While a scan
// runs the page itself receives the scan's progress.
#include <gtk/gtk.h>

#include <array>
#include <cstdint>

#include "gtk/AppState.h"
#include "gtk/dialogs/ProgressBox.h"
#include "gtk/wizard/WizardWindow.h"

namespace gtk {

class WizardPageScanner : public WizardPage, public ProgressBoxIC {
 public:
  WizardPageScanner(WizardWindow& wizard, AppState& state, bool mayGoBack)
      : WizardPage(wizard, mayGoBack), state_(state) {}
  int run() override;

  void check() override;
  void setText(uint64_t kind, const std::string& text) override;
  void setValue(uint64_t kind, uint64_t value) override;

  static constexpr int kResponseLoadScan = 100;
  static constexpr int kResponseClearScan = 101;

 private:
  enum Counter : int { kTables, kBoots, kFats, kDirectories, kNtfs, kCbr, kCounters };

  void build();
  void setUpAnalyzer();
  void showResumePoint();
  void refreshCounters();
  void showCounter(int counter, const std::string& text);
  void showNtfs();
  // Runs the scan the page asks for; false when it was cancelled or not started.
  bool scanArea(uint64_t start, uint64_t count);
  // Next: scan (when the area is not empty) and rebuild the file systems; true ends the page.
  bool next();

  AppState& state_;
  GtkWidget* startLba_ = nullptr;
  GtkWidget* sectors_ = nullptr;
  std::array<GtkWidget*, kCounters> counters_{};
  uint64_t ntfsRecords_ = 0;
  uint64_t ntfsCollected_ = 0;
  ProgressBox* progress_ = nullptr;
};

}  // namespace gtk
