#pragma once
// The program's one top-level window: banner, tool bar and menus, the work
// area with the Wizard button or the file browser, the commands and the quit
// dialog whose answer becomes the exit code. Every command is an action of the
// window ("win.") or of the application ("app."); menu items, tool buttons and
// keys only name the action, so enabling it enables all of them.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtk/AppState.h"
#include "gtk/browser/FileBrowser.h"

namespace gtk {

// What a command waits for before it may run.
enum class ActionNeeds {
  kNothing,
  // File systems found by a scan or loaded with one, to choose among again.
  kFileSystems,
  // A scan of the current Source, to be saved.
  kScanToSave,
  // A debug log kept in memory, to be saved.
  kDebugToSave,
  // The file browser, after the wizard's last page.
  kBrowser,
};

// The state the commands' enabling reads.
struct FrameFacts {
  bool fileSystems = false;
  bool scanToSave = false;
  bool debugToSave = false;
  bool browser = false;
};

bool actionEnabled(ActionNeeds needs, const FrameFacts& facts);

// Runs the desktop program as the one instance of its application: the first
// start opens the window; a later start while it runs raises that window and
// ends. programName is the name the program was started under; its other
// arguments were read before. Returns the exit code the quit dialog chose.
int runApplication(Config& config, const char* programName);

class MainFrame {
 public:
  MainFrame(GtkApplication* application, Config& config);
  ~MainFrame();
  MainFrame(const MainFrame&) = delete;
  MainFrame& operator=(const MainFrame&) = delete;

  // Checks for an update, then opens the wizard; the window stays for the
  // application's main loop.
  void start();
  // Brings the window to the front (a second start of the program).
  void present();
  int exitCode() const { return exitCode_; }

  // The actions (full names, "win.recover") enabled in that state, in the
  // order of the command table.
  static std::vector<std::string> enabledActions(const FrameFacts& facts);
  // Every action's full name with its key in GTK's accelerator spelling
  // ("<Control>w"), empty for an action without a key.
  static std::vector<std::pair<std::string, std::string>> actionKeys();

 private:
  struct Command {
    MainFrame* frame;
    std::string name;
    void (MainFrame::*action)();
  };
  struct ActionSpec;
  static const std::vector<ActionSpec>& actionSpecs();

  void buildWindow();
  void addActions();
  // The application outlives the frame; its actions must not reach it then.
  void removeApplicationActions();
  GtkWidget* buildToolBar();
  GtkWidget* buildMenuBar();
  static void onAction(GSimpleAction* action, GVariant* parameter, gpointer command);
  static gboolean onDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
  // Runs a command inside the exception wrapper.
  void runCommand(const Command& command);

  FrameFacts facts() const;
  void updateActions();
  // The update check of every start; true when an installer was started and
  // the program is to end.
  bool checkUpdate();
  // Closes the window and ends the application's main loop.
  void close();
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
  GtkApplication* application_;
  GtkWidget* window_ = nullptr;
  GtkWidget* workArea_ = nullptr;
  std::vector<std::unique_ptr<Command>> commands_;
  // The actions in the order of the command table, for enabling.
  std::vector<GSimpleAction*> actions_;
  std::unique_ptr<TreeInterfaceImpl> browser_;
  std::string helpContext_ = "index";
  int exitCode_ = 0;
};

}  // namespace gtk
