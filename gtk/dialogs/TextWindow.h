#pragma once
// The text window ("Text Editor"): reports, properties and structure views
// in a fixed-width font, editable, with New, Open, Save and Save As.
#include <gtk/gtk.h>

#include <string>

#include "gtk/dialogs/FileChooser.h"

namespace gtk {

class TextWindow {
 public:
  // title empty: "Text Editor".
  TextWindow(GtkWindow* owner, const std::string& title = std::string());
  ~TextWindow();
  TextWindow(const TextWindow&) = delete;
  TextWindow& operator=(const TextWindow&) = delete;

  // Shows text and runs the window until it is closed (Quit, Escape, Close).
  void show(const std::string& text);
  void newText();
  void open();
  void save();
  void saveAs();

  GtkWindow* window() const { return GTK_WINDOW(dialog_); }
  const std::string& fileName() const { return fileName_; }
  std::string text() const;
  void setText(const std::string& text);

 private:
  GtkWidget* buildMenuBar();
  bool writeTo(const std::string& path);

  GtkWidget* dialog_;
  GtkWidget* view_ = nullptr;
  std::string fileName_;
  FileChooser chooser_;
};

// Shows a text in a text window over parent and returns when it is closed.
void showTextWindow(GtkWindow* parent, const std::string& title, const std::string& text);

// The text with every byte that does not start a valid UTF-8 sequence made "?".
std::string textForView(const std::string& text);

}  // namespace gtk
