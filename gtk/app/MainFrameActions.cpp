// The main window's commands as actions: one table gives each its action
// name, the name the logs know it by, what it runs, its key and when it may run.
#include <cstring>

#include "gtk/app/MainFrame.h"
#include "main/SaveDebug.h"

namespace gtk {

// One row of the command table. The same order holds for actions_, enabledActions and actionKeys,
// so rows[i] belongs to actions_[i].
struct MainFrame::ActionSpec {
  // "win." acts on the window, "app." on the program as a whole.
  const char* name;
  // The command's name in the debug log and for the test fault seam.
  const char* command;
  void (MainFrame::*run)();
  // GTK's accelerator spelling; null for none.
  const char* keys;
  ActionNeeds needs;
};

// The final return false is reached only for a value outside the enum.
bool actionEnabled(ActionNeeds needs, const FrameFacts& facts) {
  switch (needs) {
    case ActionNeeds::kNothing:
      return true;
    case ActionNeeds::kFileSystems:
      return facts.fileSystems;
    case ActionNeeds::kScanToSave:
      return facts.scanToSave;
    case ActionNeeds::kDebugToSave:
      return facts.debugToSave;
    case ActionNeeds::kBrowser:
      return facts.browser;
  }
  return false;
}

// Built once, on the first call, as a function-local static. With all facts false, enabledActions
// returns only the seven kNothing rows: wizard, preferences, quit, clone, help, support and about.
const std::vector<MainFrame::ActionSpec>& MainFrame::actionSpecs() {
  using N = ActionNeeds;
  static const std::vector<ActionSpec> rows = {
      {"win.wizard", "Wizard", &MainFrame::wizard, "<Control>w", N::kNothing},
      {"app.preferences", "Preferences", &MainFrame::preferences, nullptr, N::kNothing},
      {"app.quit", "Quit", &MainFrame::quit, "<Control>q", N::kNothing},
      {"win.select-partition", "Select Partition", &MainFrame::selectPartition, "<Control>p", N::kFileSystems},
      {"win.recover", "Recover", &MainFrame::recover, "<Control>r", N::kBrowser},
      {"win.save-scan", "Save Scan", &MainFrame::saveScanCommand, "<Control>s", N::kScanToSave},
      {"win.save-debug", "Save Debug", &MainFrame::saveDebugCommand, "<Control>d", N::kDebugToSave},
      {"win.find-file", "Find File", &MainFrame::findFile, "<Control>f", N::kBrowser},
      {"win.find-next-file", "Find Next File", &MainFrame::findNextFile, "<Control>n", N::kBrowser},
      {"win.select-by-mask", "Select Files by Mask", &MainFrame::selectByMask, "<Alt>m", N::kBrowser},
      {"win.filter-by-status", "Filter Files by Status", &MainFrame::filterByStatus, "<Alt>s", N::kBrowser},
      {"win.view-file", "View File", &MainFrame::viewFile, "<Alt>v", N::kBrowser},
      {"win.clone", "Clone", &MainFrame::cloneCommand, "<Alt>c", N::kNothing},
      {"win.information", "Information", &MainFrame::information, "<Alt>i", N::kBrowser},
      {"win.list-report", "List report", &MainFrame::listReport, "<Alt>l", N::kBrowser},
      {"win.properties", "Properties", &MainFrame::properties, "<Alt>p", N::kBrowser},
      {"win.address-map", "Address/LBA map report", &MainFrame::addressMapReport, "<Alt>a", N::kBrowser},
      {"win.help", "F1 Help", &MainFrame::helpCommand, "F1", N::kNothing},
      {"app.support", "Support", &MainFrame::supportCommand, nullptr, N::kNothing},
      {"app.about", "About", &MainFrame::aboutCommand, nullptr, N::kNothing},
  };
  return rows;
}

std::vector<std::string> MainFrame::enabledActions(const FrameFacts& facts) {
  std::vector<std::string> names;
  for (const ActionSpec& row : actionSpecs())
    if (actionEnabled(row.needs, facts)) names.push_back(row.name);
  return names;
}

std::vector<std::pair<std::string, std::string>> MainFrame::actionKeys() {
  std::vector<std::pair<std::string, std::string>> keys;
  // A row without a key gives an empty string, e.g. ("app.about", "").
  for (const ActionSpec& row : actionSpecs()) keys.emplace_back(row.name, row.keys ? row.keys : "");
  return keys;
}

// Each row gives a GSimpleAction named by the part after the dot ("win.recover" becomes "recover"
// in the window's map), a Command in commands_ passed as the activate handler's data, and its
// accelerator. window_ and application_ must already exist, and every name must contain a dot.
void MainFrame::addActions() {
  for (const ActionSpec& row : actionSpecs()) {
    const char* dot = std::strchr(row.name, '.');
    const bool ofWindow = std::strncmp(row.name, "win.", 4) == 0;
    GSimpleAction* action = g_simple_action_new(dot + 1, nullptr);
    // Held through unique_ptr, so the pointer given to the signal keeps its address when the
    // vector grows.
    commands_.push_back(std::make_unique<Command>(Command{this, row.command, row.run}));
    g_signal_connect(action, "activate", G_CALLBACK(onAction), commands_.back().get());
    g_action_map_add_action(ofWindow ? G_ACTION_MAP(window_) : G_ACTION_MAP(application_), G_ACTION(action));
    // The map holds the action; actions_ only looks it up while the window lives.
    g_object_unref(action);
    actions_.push_back(action);
    if (row.keys) {
      const char* keys[] = {row.keys, nullptr};
      // Accelerators are registered under the full name, prefix included, for window and
      // application actions alike.
      gtk_application_set_accels_for_action(application_, row.name, keys);
    }
  }
}

// Only "app." rows are removed; "win." actions go with the window. row.name + 4 skips the prefix,
// so "app.quit" removes "quit".
void MainFrame::removeApplicationActions() {
  for (const ActionSpec& row : actionSpecs())
    if (std::strncmp(row.name, "app.", 4) == 0) g_action_map_remove_action(G_ACTION_MAP(application_), row.name + 4);
}

// Menu, tool button and key activations all come here, so each is wrapped by runCommand like any
// other command.
void MainFrame::onAction(GSimpleAction*, GVariant*, gpointer data) {
  auto* command = static_cast<Command*>(data);
  command->frame->runCommand(*command);
}

// fileSystems is true when either the partition list or the found files are non-empty; scanToSave
// needs both a scan and an open driver.
FrameFacts MainFrame::facts() const {
  const Analyzer& analyzer = state_.analyzer;
  FrameFacts facts;
  facts.fileSystems = !analyzer.selectPartitionList().empty() || !analyzer.foundFiles().empty();
  facts.scanToSave = state_.scanExists && analyzer.hasDriver();
  facts.debugToSave = saveDebugAvailable();
  facts.browser = browser_ != nullptr;
  return facts;
}

// Walks the table and actions_ together and stops at the shorter one, so before addActions has run
// nothing is touched.
void MainFrame::updateActions() {
  const FrameFacts now = facts();
  const std::vector<ActionSpec>& rows = actionSpecs();
  for (size_t i = 0; i < rows.size() && i < actions_.size(); ++i)
    g_simple_action_set_enabled(actions_[i], actionEnabled(rows[i].needs, now));
  helpContext_ = browser_ ? "tree" : "index";
}

}  // namespace gtk
