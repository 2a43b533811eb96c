#pragma once
// The progress window of long operations: a bar, value lines, time estimates
// and a Cancel button that makes the next check() throw InterruptedException.
#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include "main/InterfaceCallback.h"

namespace gtk {

class ProgressBox : public ProgressBoxIC {
 public:
  enum Mode : int {
    kPlain = 0,     // pulsing bar and one unlabelled line
    kProgress = 1,  // percentage, "Progress" and "Time Remaining"
    kCopy = 2,      // as kProgress with "File" and "Write to"
  };

  ProgressBox(GtkWindow* parent, int mode, uint64_t total, uint64_t position, int width);
  ~ProgressBox() override;
  ProgressBox(const ProgressBox&) = delete;
  ProgressBox& operator=(const ProgressBox&) = delete;

  void check() override;
  void setText(uint64_t kind, const std::string& text) override;
  void setValue(uint64_t kind, uint64_t value) override;

  // A window made plain (createProgress) that learns the size of its work later.
  void setMode(int mode, uint64_t total);
  // Positions given to setValue count in units of this many bytes (sectors
  // for a clone); the lines still show bytes.
  void setUnit(uint64_t bytes) { unit_ = bytes == 0 ? 1 : bytes; }
  bool cancelled() const { return response_ != kNoResponse; }
  GtkWindow* window() const { return GTK_WINDOW(dialog_); }

 private:
  static constexpr int kNoResponse = -1;
  enum Line : int { kLineProgress = 0, kLineRemaining = 1, kLineFile = 2, kLineWriteTo = 3, kLineCount = 4 };
  struct ValueLine {
    GtkWidget* caption = nullptr;
    GtkWidget* frame = nullptr;
    GtkWidget* value = nullptr;
    std::string text;
    bool changed = false;
  };

  static gboolean onTimer(gpointer self);
  static void onResponse(GtkDialog* dialog, int response, gpointer self);
  void tick();
  void showLines();
  void setLine(int line, const std::string& text);

  int mode_;
  uint64_t total_;
  uint64_t position_;
  uint64_t startPosition_;
  uint64_t unit_ = 1;
  GtkWidget* dialog_ = nullptr;
  GtkWidget* bar_ = nullptr;
  int holdTicks_ = 0;
  int response_ = kNoResponse;
  time_t started_;
  time_t lastRemaining_ = 0;
  std::array<ValueLine, kLineCount> lines_;
  guint timer_ = 0;
};

}  // namespace gtk
