#pragma once
// The wizard: one dialog whose pages follow each other, with a banner, a
// description of the current page, the page's own content and buttons, and
// Back and Next.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "gtk/Interface.h"

namespace gtk {

enum WizardResponse : int {
  kResponseNext = -3,
  kResponseBack = -2,
  kResponsePageCancel = -6,
  kResponseClosed = -7,
};

class WizardWindow {
 public:
  WizardWindow(GtkWindow* parent, Interface& ui);
  ~WizardWindow();
  WizardWindow(const WizardWindow&) = delete;
  WizardWindow& operator=(const WizardWindow&) = delete;

  GtkWindow* window() const { return GTK_WINDOW(dialog_); }
  Interface& ui() const { return ui_; }
  // The box a page fills; emptied by clearPage().
  GtkWidget* pageArea() const { return pageArea_; }

  // The title becomes the window title, the description fills the text area;
  // Back comes and goes with mayGoBack.
  void setPage(const std::string& title, const std::string& description, bool mayGoBack, const char* helpId);
  // A button of the page at the left of the action area.
  GtkWidget* addPageButton(const std::string& mnemonicLabel, int response);
  // A widget of the page there that answers no response (a menu button).
  void addPageWidget(GtkWidget* widget);
  // Removes the page's content and buttons.
  void clearPage();
  void setNextSensitive(bool sensitive);
  void respond(int response) { gtk_dialog_response(GTK_DIALOG(dialog_), response); }
  // Runs until a button answers; a closed window gives kResponseClosed.
  int runPage();
  const std::string& helpId() const { return helpId_; }

 private:
  void rebuildNavigation(bool mayGoBack);
  static std::string currentHelp(gpointer self);

  Interface& ui_;
  GtkWidget* dialog_;
  GtkWidget* description_ = nullptr;
  GtkWidget* pageArea_ = nullptr;
  GtkWidget* back_ = nullptr;
  GtkWidget* next_ = nullptr;
  std::vector<GtkWidget*> pageButtons_;
  bool navigationBuilt_ = false;
  bool mayGoBack_ = false;
  std::string helpId_;
};

// Clears the page's widgets when a page's run ends, before the objects their
// signals point to go away: declare it after them.
class PageContentScope {
 public:
  explicit PageContentScope(WizardWindow& wizard) : wizard_(wizard) {}
  ~PageContentScope() { wizard_.clearPage(); }
  PageContentScope(const PageContentScope&) = delete;
  PageContentScope& operator=(const PageContentScope&) = delete;

 private:
  WizardWindow& wizard_;
};

class WizardPage {
 public:
  WizardPage(WizardWindow& wizard, bool mayGoBack) : wizard_(wizard), mayGoBack_(mayGoBack) {}
  virtual int run() = 0;
  virtual ~WizardPage() = default;

 protected:
  WizardWindow& wizard_;
  bool mayGoBack_;
};

// Next moves on, Back moves back where there is a page before; anything else
// ends the wizard with false. True when the last page answered Next.
bool runWizard(const std::vector<std::unique_ptr<WizardPage>>& pages);

}  // namespace gtk
