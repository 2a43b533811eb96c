/*
 * Drives a modal progress window for a long operation. The operation reports through setText and
 * setValue, which only record values. A 100 ms timer's tick then turns them into the bar fraction,
 * the percentage, the remaining-time estimate and changed line labels. The operation must call
 * check regularly: check runs pending GTK events and throws once any response has arrived. setMode
 * restarts the count and the clock for a new total.
 */
#include "gtk/dialogs/ProgressBox.h"

#include <algorithm>

#include "gtk/dialogs/Stock.h"
#include "main/Intl.h"
#include "main/Text.h"

namespace gtk {

namespace {

constexpr guint kTimerMilliseconds = 100;
// A custom bar text stays for a minute before the percentage takes over again.
constexpr int kHoldTicks = 600;

const char* const kCaptions[] = {N_("Progress"), N_("Time Remaining"), N_("File"), N_("Write to")};

gboolean ignoreDelete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

}  // namespace

ProgressBox::ProgressBox(GtkWindow* parent, int mode, uint64_t total, uint64_t position, int width)
    : mode_(mode), total_(total), position_(position), startPosition_(position), started_(time(nullptr)) {
  dialog_ = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog_), _("Please Wait"));
  gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(dialog_), width, -1);
  if (parent) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog_), parent);
    gtk_window_set_position(GTK_WINDOW(dialog_), GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(GTK_WINDOW(dialog_), GTK_WIN_POS_CENTER);
  }
  addStockButton(GTK_DIALOG(dialog_), "gtk-cancel", GTK_RESPONSE_CANCEL);
  // Only Cancel stops the work; the window manager's close button does nothing.
  g_signal_connect(dialog_, "delete-event", G_CALLBACK(ignoreDelete), nullptr);
  g_signal_connect(dialog_, "response", G_CALLBACK(onResponse), this);

  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog_));
  GtkWidget* grid = gtk_grid_new();
  gtk_container_set_border_width(GTK_CONTAINER(grid), 8);
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
  bar_ = gtk_progress_bar_new();
  gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(bar_), TRUE);
  gtk_widget_set_hexpand(bar_, TRUE);
  gtk_grid_attach(GTK_GRID(grid), bar_, 0, 0, 2, 1);
  for (int i = 0; i < kLineCount; ++i) {
    ValueLine& line = lines_[i];
    line.caption = gtk_label_new(_(kCaptions[i]));
    gtk_label_set_xalign(GTK_LABEL(line.caption), 0.0f);
    line.frame = gtk_frame_new(nullptr);
    line.value = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(line.value), 0.0f);
    gtk_label_set_ellipsize(GTK_LABEL(line.value), PANGO_ELLIPSIZE_MIDDLE);
    gtk_widget_set_margin_start(line.value, 4);
    gtk_widget_set_margin_end(line.value, 4);
    gtk_container_add(GTK_CONTAINER(line.frame), line.value);
    gtk_widget_set_hexpand(line.frame, TRUE);
    gtk_grid_attach(GTK_GRID(grid), line.caption, 0, i + 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), line.frame, 1, i + 1, 1, 1);
  }
  gtk_box_pack_start(GTK_BOX(content), grid, TRUE, TRUE, 0);
  gtk_widget_show_all(dialog_);
  // show_all made every line visible, so this call runs after it to hide the lines the mode does
  // not use.
  showLines();
  timer_ = g_timeout_add(kTimerMilliseconds, onTimer, this);
  // One tick runs now so the first values appear without waiting for the timer.
  tick();
}

ProgressBox::~ProgressBox() {
  // The timer is removed before the widgets go, so onTimer never runs on a destroyed box.
  if (timer_) g_source_remove(timer_);
  gtk_widget_destroy(dialog_);
}

void ProgressBox::showLines() {
  // kPlain shows only the File value, without its caption; kProgress shows Progress and Time
  // Remaining; kCopy shows all four lines.
  const bool visible[kLineCount] = {mode_ != kPlain, mode_ != kPlain, mode_ != kProgress, mode_ == kCopy};
  for (int i = 0; i < kLineCount; ++i) {
    gtk_widget_set_visible(lines_[i].caption, visible[i] && !(i == kLineFile && mode_ == kPlain));
    gtk_widget_set_visible(lines_[i].frame, visible[i]);
  }
  gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(bar_), mode_ != kPlain);
}

void ProgressBox::setMode(int mode, uint64_t total) {
  mode_ = mode;
  total_ = total;
  startPosition_ = position_;
  started_ = time(nullptr);
  showLines();
  tick();
}

void ProgressBox::onResponse(GtkDialog*, int response, gpointer self) {
  // Any response counts as cancelling, not only the Cancel button's.
  static_cast<ProgressBox*>(self)->response_ = response;
}

gboolean ProgressBox::onTimer(gpointer self) {
  static_cast<ProgressBox*>(self)->tick();
  return G_SOURCE_CONTINUE;
}

void ProgressBox::check() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  if (cancelled()) throw InterruptedException();
}

void ProgressBox::setLine(int line, const std::string& text) {
  lines_[line].text = text;
  lines_[line].changed = true;
}

void ProgressBox::setText(uint64_t kind, const std::string& text) {
  if (kind == kProgressTitle) {
    gtk_window_set_title(GTK_WINDOW(dialog_), text.c_str());
  } else if (kind == kProgressMain) {
    // In kProgress the main text replaces the percentage on the bar; kPlain and kCopy show it in
    // the File line.
    if (mode_ == kProgress) {
      gtk_progress_bar_set_text(GTK_PROGRESS_BAR(bar_), text.c_str());
      holdTicks_ = kHoldTicks;
    } else {
      setLine(kLineFile, text);
    }
  } else if (kind == kProgressSecond) {
    setLine(kLineWriteTo, text);
  }
}

void ProgressBox::setValue(uint64_t kind, uint64_t value) {
  if (kind == kValuePosition) {
    // Values are scaled to bytes: with a 512-byte unit, a position of 8 is byte 4096.
    position_ = value * unit_;
  } else if (kind == kValueAdvance) {
    position_ += value * unit_;
  }
}

void ProgressBox::tick() {
  if (mode_ == kPlain) {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar_));
  } else {
    // Progress counts from the position at the start or at the last setMode, so a resumed
    // operation starts at 0%.
    const uint64_t done = position_ > startPosition_ ? position_ - startPosition_ : 0;
    const double fraction = total_ == 0 ? 0.0 : std::min(1.0, double(done) / double(total_));
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_), fraction);
    if (holdTicks_ > 0) {
      --holdTicks_;
    } else {
      // The percentage is truncated, so 99.9% shows as 99% until the work is complete.
      gtk_progress_bar_set_text(GTK_PROGRESS_BAR(bar_), (std::to_string(int(fraction * 100)) + "%").c_str());
    }
    const time_t now = time(nullptr);
    // The estimate is recomputed at most once per second, since time() moves in one-second steps.
    // It is not computed before any progress, where the formula would divide by zero.
    if (fraction > 0 && now != lastRemaining_) {
      lastRemaining_ = now;
      // Elapsed time is scaled by what remains: 30 seconds at a fraction of 0.25 gives 30 × 0.75 /
      // 0.25 = 90 seconds.
      const double remaining = double(now - started_) * (1 - fraction) / fraction;
      setLine(kLineRemaining, formatDuration(static_cast<uint32_t>(remaining)));
    }
    setLine(kLineProgress, formatProgress(done, total_));
  }
  // Only lines whose text changed since the last tick are pushed to their labels.
  for (ValueLine& line : lines_) {
    if (!line.changed) continue;
    gtk_label_set_text(GTK_LABEL(line.value), line.text.c_str());
    line.changed = false;
  }
}

}  // namespace gtk
