#pragma once
// The windows of the update check: its progress windows and the "Update"
// question, over the main window.
#include <gtk/gtk.h>

#include "update/UpdateDialog.h"

namespace gtk {

class UpdateWindows : public UpdateUi {
 public:
  explicit UpdateWindows(GtkWindow* parent) : parent_(parent) {}

  std::shared_ptr<ProgressBoxIC> openProgress(const std::string& text) override;
  std::shared_ptr<ProgressBoxIC> openCopyProgress(uint64_t total, const std::string& file,
                                                  const std::string& writeTo) override;
  bool askUpdate(const UpdateQuestion& question) override;

 private:
  GtkWindow* parent_;
};

}  // namespace gtk
