/*
 * Builds one modal dialog that every page reuses: a banner, a frame with the page description, and
 * pageArea_, the box each page fills. A page calls clearPage, then setPage for title, description,
 * help id and whether Back shows. It then adds its content and buttons and loops on runPage, whose
 * response drives both the page and runWizard. While the wizard lives, its dialog is pushed on the
 * Interface's window stack, and the destructor pops it.
 */
#include "gtk/wizard/WizardWindow.h"

#include "gtk/Help.h"
#include "gtk/dialogs/Stock.h"

namespace gtk {

namespace {

constexpr int kDefaultWidth = 550;
constexpr int kDefaultHeight = 400;
constexpr int kFrameBorder = 8;

// A horizontal row with the banner image packed at its right end; its widget name lets a style
// sheet target it.
GtkWidget* banner() {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_name(row, "wizard-banner");
  gtk_box_pack_end(GTK_BOX(row), imageWidget("WizardBannerRight.png"), FALSE, FALSE, 0);
  return row;
}

}  // namespace

WizardWindow::WizardWindow(GtkWindow* parent, Interface& ui)
    : ui_(ui), dialog_(gtk_dialog_new()) {
  // The engine's questions and progress windows belong to the wizard while it runs.
  ui_.pushWindow(GTK_WINDOW(dialog_));
  gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(dialog_), kDefaultWidth, kDefaultHeight);
  // With a parent it centres on that window; otherwise it centres on the screen.
  if (parent) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog_), parent);
    gtk_window_set_position(GTK_WINDOW(dialog_), GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(GTK_WINDOW(dialog_), GTK_WIN_POS_CENTER);
  }
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog_));
  gtk_box_pack_start(GTK_BOX(content), banner(), FALSE, FALSE, 0);

  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_container_set_border_width(GTK_CONTAINER(frame), kFrameBorder);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(row), 4);
  GtkWidget* hand = imageWidget("WizardHand.png");
  gtk_widget_set_valign(hand, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(row), hand, FALSE, FALSE, 0);
  description_ = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(description_), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(description_), FALSE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(description_), GTK_WRAP_WORD);
  // The description is read-only text that never takes keyboard focus.
  gtk_widget_set_can_focus(description_, FALSE);
  gtk_box_pack_start(GTK_BOX(row), description_, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(frame), row);
  gtk_box_pack_start(GTK_BOX(content), frame, FALSE, FALSE, 0);

  pageArea_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(pageArea_), kFrameBorder);
  gtk_box_pack_start(GTK_BOX(content), pageArea_, TRUE, TRUE, 0);
  // F1 opens the help of whichever page shows.
  bindHelpKey(dialog_, currentHelp, this);
  gtk_widget_show_all(dialog_);
}

// Reads helpId_ when F1 is pressed, so it follows whichever page setPage installed last.
std::string WizardWindow::currentHelp(gpointer self) { return static_cast<WizardWindow*>(self)->helpId_; }

WizardWindow::~WizardWindow() {
  // Pops the window pushed in the constructor before the dialog is destroyed.
  ui_.popWindow();
  gtk_widget_destroy(dialog_);
}

void WizardWindow::rebuildNavigation(bool mayGoBack) {
  // Buttons are rebuilt only the first time or when Back's presence changes; Next is recreated
  // too, so it is added after Back and stays last.
  if (navigationBuilt_ && mayGoBack == mayGoBack_) return;
  if (back_) gtk_widget_destroy(back_);
  if (next_) gtk_widget_destroy(next_);
  back_ = mayGoBack ? addStockButton(GTK_DIALOG(dialog_), "gtk-go-back", kResponseBack) : nullptr;
  next_ = addStockButton(GTK_DIALOG(dialog_), "Next", kResponseNext);
  // Next may be the default, so Enter triggers it through the default response that runPage sets.
  gtk_widget_set_can_default(next_, TRUE);
  mayGoBack_ = mayGoBack;
  navigationBuilt_ = true;
}

void WizardWindow::setPage(const std::string& title, const std::string& description, bool mayGoBack,
                           const char* helpId) {
  gtk_window_set_title(GTK_WINDOW(dialog_), title.c_str());
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(description_));
  gtk_text_buffer_set_text(buffer, description.c_str(), -1);
  // A null help id is stored as empty.
  helpId_ = helpId ? helpId : "";
  rebuildNavigation(mayGoBack);
  // Each page starts with Next enabled, whatever state the page before left it in.
  setNextSensitive(true);
}

GtkWidget* WizardWindow::addPageButton(const std::string& mnemonicLabel, int response) {
  GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog_), mnemonicLabel.c_str(), response);
  // Page buttons stand apart from Back and Next, at the left.
  GtkWidget* box = gtk_widget_get_parent(button);
  if (GTK_IS_BUTTON_BOX(box)) gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(box), button, TRUE);
  pageButtons_.push_back(button);
  return button;
}

void WizardWindow::addPageWidget(GtkWidget* widget) {
  // The action area is where Next lives; the widget stands apart at its left.
  GtkWidget* box = gtk_widget_get_parent(next_);
  gtk_container_add(GTK_CONTAINER(box), widget);
  if (GTK_IS_BUTTON_BOX(box)) gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(box), widget, TRUE);
  gtk_widget_show(widget);
  pageButtons_.push_back(widget);
}

void WizardWindow::clearPage() {
  // Destroys the page's buttons and widgets and every child of pageArea_; Back, Next and the
  // description stay.
  for (GtkWidget* button : pageButtons_) gtk_widget_destroy(button);
  pageButtons_.clear();
  GList* children = gtk_container_get_children(GTK_CONTAINER(pageArea_));
  for (GList* child = children; child; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(children);
}

void WizardWindow::setNextSensitive(bool sensitive) {
  gtk_dialog_set_response_sensitive(GTK_DIALOG(dialog_), kResponseNext, sensitive);
}

int WizardWindow::runPage() {
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), kResponseNext);
  gtk_widget_show_all(pageArea_);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog_));
  // Closing the window gives a delete event, and a dialog destroyed mid-run gives
  // GTK_RESPONSE_NONE; both become kResponseClosed.
  return response == GTK_RESPONSE_DELETE_EVENT || response == GTK_RESPONSE_NONE ? kResponseClosed : response;
}

bool runWizard(const std::vector<std::unique_ptr<WizardPage>>& pages) {
  size_t at = 0;
  // Example with three pages: Next, Next, Back, Next, Next runs pages 0, 1, 2, 1, 2 and returns
  // true; Back on page 0, or any other response, returns false at once.
  while (at < pages.size()) {
    const int response = pages[at]->run();
    if (response == kResponseNext) {
      ++at;
    } else if (response == kResponseBack && at > 0) {
      --at;
    } else {
      return false;
    }
  }
  // An empty page list runs nothing and counts as not finished.
  return !pages.empty();
}

}  // namespace gtk
