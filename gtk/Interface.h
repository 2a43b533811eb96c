#pragma once
// The engine's way to the person, in windows: questions and errors as
// message dialogs, progress as progress windows, all above the window that
// is in front (the main window, or the wizard while it runs).
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "main/InterfaceCallback.h"

namespace gtk {

class Interface : public FrTreeInterface {
 public:
  explicit Interface(GtkWindow* window = nullptr) : window_(window) {}

  int message(bool question, const std::string& text, bool defaultNo, const char* checkText) override;
  // A plain progress window, 600 pixels wide, titled title.
  std::shared_ptr<ProgressBoxIC> createProgress(const std::string& title) override;
  // An information message with OK (withOk) or Close; result bits as message().
  int information(bool withOk, const std::string& text, bool defaultNo = false, const char* checkText = nullptr);
  // An error message, whatever the engine would ask.
  void error(const std::string& text);

  void setWindow(GtkWindow* window) { window_ = window; }
  // The window new dialogs belong to: the innermost pushed one, else the main window.
  GtkWindow* window() const { return stack_.empty() ? window_ : stack_.back(); }
  void pushWindow(GtkWindow* window) { stack_.push_back(window); }
  void popWindow() { stack_.pop_back(); }

 private:
  GtkWindow* window_;
  std::vector<GtkWindow*> stack_;
};

// Makes a dialog the parent of the Interface's messages while it lives.
class WindowScope {
 public:
  WindowScope(Interface& ui, GtkWindow* window) : ui_(ui) { ui_.pushWindow(window); }
  ~WindowScope() { ui_.popWindow(); }
  WindowScope(const WindowScope&) = delete;
  WindowScope& operator=(const WindowScope&) = delete;

 private:
  Interface& ui_;
};

}  // namespace gtk
