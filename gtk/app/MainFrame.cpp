/*
 * Builds the main window and runs its commands. The constructor loads the help topics and builds
 * the window: a banner, then a row with the tool bar and menu bar, then a framed work area that
 * first holds the Wizard button and later the file browser. Every command goes through runCommand.
 * Unless stack traces at exceptions are wanted, runCommand turns an exception into a debug-log
 * line and, for ordinary failures, an error message. start runs the update check and then the
 * wizard. close and the destructor both release the browser before destroying the window.
 */
#include "gtk/app/MainFrame.h"

#include <glib.h>

#include <stdexcept>

#include "gtk/FailureText.h"
#include "gtk/Help.h"
#include "gtk/app/UpdateWindows.h"
#include "gtk/dialogs/MessageDialog.h"
#include "gtk/dialogs/Stock.h"
#include "main/DebugLog.h"
#include "main/Intl.h"
#include "main/SaveDebug.h"
#include "main/Settings.h"
#include "main/StackTrace.h"
#include "storage/TestFaults.h"

namespace gtk {

namespace {

constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;
// The Wizard button sits in the middle with a tenth of the space around it.
constexpr double kWizardMargin = 0.1;

// The two images are pinned to the row's ends; the row's name is what the banner CSS selector
// matches.
GtkWidget* banner() {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_name(row, "main-banner");
  gtk_box_pack_start(GTK_BOX(row), imageWidget("MainFrameBannerLeft.png"), FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(row), imageWidget("MainFrameBannerRight.png"), FALSE, FALSE, 0);
  return row;
}

// The banner's images sit on the colour they were drawn on.
void styleBanner() {
  // The provider is added for the whole default screen, so the same rule also colours the wizard's
  // banner; the screen holds its own reference, so the local one is dropped.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "#main-banner, #wizard-banner { background-color: #1d4f91; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace

MainFrame::MainFrame(GtkApplication* application, Config& config)
    : state_(config), application_(application) {
  loadHelpTopics(config);
  buildWindow();
}

// Order: the browser first, then the window (skipped when close already cleared window_), then the
// "app." actions, whose Command data point into this frame.
MainFrame::~MainFrame() {
  browser_.reset();
  if (window_) gtk_widget_destroy(window_);
  removeApplicationActions();
}

void MainFrame::buildWindow() {
  styleBanner();
  window_ = gtk_application_window_new(application_);
  state_.ui.setWindow(GTK_WINDOW(window_));
  gtk_window_set_title(GTK_WINDOW(window_), state_.config.getString("Program Name").c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), kDefaultWidth, kDefaultHeight);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  // Must follow the window's creation: "win." actions go into window_'s action map.
  addActions();
  g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), banner(), FALSE, FALSE, 0);
  GtkWidget* bars = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(bars), buildToolBar(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bars), gtk_separator_new(GTK_ORIENTATION_VERTICAL), FALSE, FALSE, 0);
  GtkWidget* menuBar = buildMenuBar();
  gtk_widget_set_valign(menuBar, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(bars), menuBar, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(column), bars, FALSE, FALSE, 0);

  workArea_ = gtk_frame_new(nullptr);
  GtkWidget* wizardButton = gtk_button_new_with_mnemonic(_("_Wizard"));
  gtk_button_set_image(GTK_BUTTON(wizardButton), imageWidget("ToolWizard.png", 48));
  gtk_button_set_always_show_image(GTK_BUTTON(wizardButton), TRUE);
  gtk_button_set_image_position(GTK_BUTTON(wizardButton), GTK_POS_LEFT);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(wizardButton), "win.wizard");
  // Based on the default size, not the actual one: 800 × 0.1 gives 80 px at the sides and 600 ×
  // 0.1 gives 60 px above and below, and these stay fixed when the window is maximized.
  const int marginX = int(kDefaultWidth * kWizardMargin);
  const int marginY = int(kDefaultHeight * kWizardMargin);
  g_object_set(wizardButton, "margin-start", marginX, "margin-end", marginX, "margin-top", marginY, "margin-bottom",
               marginY, nullptr);
  gtk_container_add(GTK_CONTAINER(workArea_), wizardButton);
  gtk_box_pack_start(GTK_BOX(column), workArea_, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), column);

  if (state_.config.getInt("Desktop", 0) != 0) {
    gtk_window_maximize(GTK_WINDOW(window_));
  }
  gtk_widget_show_all(window_);
  if (state_.config.getInt("Desktop", 0) != 0) {
    // A dedicated recovery system offers no way to hide the program.
    if (GdkWindow* gdkWindow = gtk_widget_get_window(window_))
      gdk_window_set_functions(gdkWindow, GdkWMFunction(GDK_FUNC_RESIZE | GDK_FUNC_MOVE | GDK_FUNC_MAXIMIZE |
                                                        GDK_FUNC_CLOSE));
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
  // GSimpleActions start enabled, so this sets each one's state, and the help context, from the
  // current facts.
  updateActions();
}

// Always returns TRUE, so GTK never destroys the window on a delete request; only close, reached
// through quit, does.
gboolean MainFrame::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* frame = static_cast<MainFrame*>(self);
  // Closing the window asks like Quit does; the window never closes by itself.
  frame->runCommand(Command{frame, "Quit", &MainFrame::quit});
  return TRUE;
}

void MainFrame::runCommand(const Command& command) {
  auto body = [&] {
    // The tests make a command fail this way to see how the window reports it.
    if (testFaultAt(command.name)) throw std::runtime_error("TestFault(" + command.name + ")");
    (this->*command.action)();
  };
  // With stack traces at exceptions wanted, the body runs unguarded and an exception leaves
  // runCommand.
  if (Settings::instance().stackTraceAtException()) {
    body();
    return;
  }
  try {
    body();
  } catch (const InterruptedException&) {
    DebugLog() << "MainFrame(850)" << "\n";
  } catch (const std::exception& failure) {
    // Flushed at once: whatever failed may bring the process down next.
    DebugLog() << "MainFrame(853): " << failure.what() << "\n" << std::flush;
    state_.ui.error(failureText(failure));
  } catch (...) {
    DebugLog() << "MainFrame(856)" << "\n" << std::flush;
    state_.ui.error(_("Unknown exception"));
  }
}

// With no current tree nothing changes, and the Wizard button or old browser stays. Otherwise the
// old child is removed from the frame, and then the reassignment of browser_ destroys the previous
// browser.
void MainFrame::showFileBrowser() {
  tree::MapHandle tree = state_.analyzer.currentTree();
  if (!tree) return;
  // The old browser's widgets go before the browser itself.
  if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(workArea_))) gtk_container_remove(GTK_CONTAINER(workArea_), old);
  browser_ = std::make_unique<TreeInterfaceImpl>(tree, state_.ui, GTK_WINDOW(window_));
  gtk_container_add(GTK_CONTAINER(workArea_), browser_->widget());
  gtk_widget_show_all(browser_->widget());
  browser_->applyFilter();
}

// Returns null after showing the hint, so every caller must check the result.
TreeInterfaceImpl* MainFrame::browserOrHint() {
  if (!browser_)
    state_.ui.information(false, _("Click the [Wizard] button to start the recovery process. This option is only "
                                   "available after the Wizard has been completed."));
  return browser_.get();
}

void MainFrame::start() {
  installCrashGuard(nullptr);
  if (checkUpdate()) {
    // The installer runs now and replaces this program; it must not find it open.
    close();
    return;
  }
  runCommand(Command{this, "Wizard", &MainFrame::wizard});
}

void MainFrame::present() {
  if (window_) gtk_window_present(GTK_WINDOW(window_));
}

// window_ is cleared so the destructor does not destroy it a second time.
void MainFrame::close() {
  browser_.reset();
  if (window_) gtk_widget_destroy(window_);
  window_ = nullptr;
  g_application_quit(G_APPLICATION(application_));
}

// The result of checkForUpdate is passed back unchanged; true makes start close the program
// instead of running the wizard.
bool MainFrame::checkUpdate() {
  const UpdateSettings settings = updateSettings(state_.config);
  // Shown first, so that the update windows have a parent to sit over.
  if (!settings.updateUrl.empty()) gtk_widget_show_all(window_);
  UpdateWindows windows(GTK_WINDOW(window_));
  return checkForUpdate(windows, settings);
}

}  // namespace gtk
