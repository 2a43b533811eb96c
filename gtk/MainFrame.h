#pragma once
// The program's one top-level window: banner, tool bar and menus, the work
// area with the Wizard button or the file browser, the commands and the quit
// dialog whose answer becomes the exit code.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtk/AppState.h"
#include "gtk/FileBrowser.h"

namespace gtk {

class MainFrame {
 public:
  explicit MainFrame(Config& config);
  ~MainFrame();
  MainFrame(const MainFrame&) = delete;
  MainFrame& operator=(const MainFrame&) = delete;

  // Checks for an update, opens the wizard, runs the main loop and returns
  // the exit code.
  int run();

 private:
  struct Command {
    MainFrame* frame;
    std::string name;
    void (MainFrame::*action)();
  };

  void buildWindow();
  GtkWidget* buildToolBar();
  GtkWidget* buildMenuBar();
  GtkWidget* addMenuItem(GtkWidget* menu, const std::string& label, const char* name, void (MainFrame::*action)(),
                         guint key = 0, GdkModifierType modifiers = GdkModifierType(0));
  GtkToolItem* addToolButton(GtkWidget* toolBar, const char* image, const char* tooltip, const char* name,
                             void (MainFrame::*action)());
  Command* command(const char* name, void (MainFrame::*action)());
  static void onCommand(GtkWidget* widget, gpointer command);
  static gboolean onDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
  // Runs a command inside the exception wrapper.
  void runCommand(const Command& command);

  void updateSensitivity();
  // The update check of every start; true when an installer was started and
  // the program is to end.
  bool checkUpdate();
  void showFileBrowser();
  // The browser, or the message that sends the person to the Wizard first.
  TreeInterfaceImpl* browserOrHint();

  // Commands.
  void wizard();
  void selectPartition();
  void recover();
  void saveScanCommand();
  void saveDebugCommand();
  void viewFile();
  void information();
  void listReport();
  void properties();
  void addressMapReport();
  void preferences();
  void findFile();
  void findNextFile();
  void selectByMask();
  void filterByStatus();
  void cloneCommand();
  void helpCommand();
  void supportCommand();
  void aboutCommand();
  void quit();

  AppState state_;
  GtkWidget* window_ = nullptr;
  GtkWidget* workArea_ = nullptr;
  GtkAccelGroup* accelerators_ = nullptr;
  std::vector<std::unique_ptr<Command>> commands_;
  GtkWidget* selectPartitionItem_ = nullptr;
  GtkWidget* saveScanItem_ = nullptr;
  GtkWidget* saveDebugItem_ = nullptr;
  std::vector<GtkWidget*> browserWidgets_;
  std::unique_ptr<TreeInterfaceImpl> browser_;
  std::string helpContext_ = "index";
  int exitCode_ = 0;
};

}  // namespace gtk
