/*
 * Builds the drives panel's Advanced menu anew on each click, greying out items by the selected
 * row's type, and runs the chosen command only after the menu has closed. Each item hands its
 * member pointer to later(), which keeps it in pending_ and adds a single idle source; the idle
 * callback runs it through guarded(), which turns exceptions into error messages. The driver
 * commands change state_.virtualDrivers first and then rebuild the panel's top level through
 * showDrivers, so the panel shows the list as edited. Create Directory moves from a partition or
 * floppy to its mount point and refuses any folder on the current Source.
 */
#include "gtk/drives/DrivesMenu.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include "gtk/dialogs/InputChecks.h"
#include "gtk/dialogs/InputDialogs.h"
#include "gtk/dialogs/MenuItems.h"
#include "gtk/dialogs/MessageDialog.h"
#include "gtk/drives/DriverEditor.h"
#include "gtk/drives/RawData.h"
#include "main/DebugLog.h"
#include "main/Intl.h"
#include "main/Text.h"
#include "storage/Description.h"
#include "storage/linux/SourceGuard.h"

namespace gtk {

namespace {

// Compares against each listed name in turn; an empty list gives false.
bool oneOf(const std::string& type, std::initializer_list<const char*> types) {
  for (const char* t : types)
    if (type == t) return true;
  return false;
}

// Only whether the key is present counts: any value, including an empty one, marks a user-made
// driver, and the value itself is thrown away.
bool isCustom(const std::string& description) {
  std::string unused;
  return descriptionValue(description, "custom", unused);
}

// The label is translated here, so callers pass N_-marked strings; an item that does not apply
// stays in the menu, greyed.
void addItem(GtkWidget* menu, const char* label, bool sensitive, std::function<void()> action) {
  gtk_widget_set_sensitive(addMenuItem(menu, _(label), false, std::move(action)), sensitive);
}

}  // namespace

// The empty id asks the drives for their top level; the virtual drivers are appended after it, so
// devices always come first and drivers last.
std::vector<std::string> drivesTopLevel(AppState& state) {
  std::vector<std::string> list;
  state.drives.list(std::string(), list);
  list.insert(list.end(), state.virtualDrivers.begin(), state.virtualDrivers.end());
  return list;
}

// Builds Pango markup, one line per field, with every value escaped; an id of exactly "//" is not
// shown. For a raid5 line, for example, Range Offset and Range Size are skipped, while Block Size,
// Layout, Member Offset and Member Size appear when they have values.
void showDriveInformation(Interface& ui, const std::string& selected) {
  if (selected.empty()) {
    ui.information(false, _("No drive selected"));
    return;
  }
  const std::string description = DrivesPanel::plainDescription(selected);
  const std::string type = descriptionValue(description, "type");
  std::string text = escapeMarkup(descriptionLabel(description, kLabelWithId | kLabelTranslate)) + "\n";
  // A row is dropped when its type does not use it or the description has no value for it;
  // captions are translated only here.
  auto add = [&](const char* caption, const std::string& value, bool show) {
    if (!show || value.empty()) return;
    text += std::string("\n<span foreground='darkgreen'><i>") + _(caption) + "</i></span>: " + escapeMarkup(value);
  };
  const std::string id = descriptionValue(description, "id");
  add(N_("ID"), id, id != "//");
  add(N_("Type"), type, true);
  add(N_("Component IDs"), descriptionValue(description, "components"), true);
  add(N_("Range Offset"), descriptionValue(description, "rangeOffset"), type == "range");
  add(N_("Range Size"), descriptionValue(description, "rangeSize"), type == "range");
  const bool striped = type == "raid0" || type == "raid5";
  add(N_("Block Size"), descriptionValue(description, "blockSize"), striped);
  add(N_("Layout"), descriptionValue(description, "layout"), type == "raid5");
  add(N_("Member Offset"), descriptionValue(description, "memberOffset"), striped || type == "jbod");
  add(N_("Member Size"), descriptionValue(description, "memberSize"), striped || type == "jbod");
  add(N_("Model Number"), descriptionValue(description, "model"), true);
  add(N_("Serial Number"), descriptionValue(description, "serial"), true);
  add(N_("Comment"), descriptionValue(description, "comment"), true);
  add(N_("File System"), descriptionValue(description, "fstype"), true);
  add(N_("Size (in bytes)"), descriptionValue(description, "size"), true);
  ui.information(false, text);
}

// The button exists from construction; its clicked handler gets this object, so the object must
// outlive the button.
DrivesMenu::DrivesMenu(AppState& state, DrivesPanel& panel, GtkWindow* window)
    : state_(state), panel_(panel), window_(window), button_(gtk_button_new_with_mnemonic(_("_Advanced"))) {
  g_signal_connect(button_, "clicked", G_CALLBACK(onClicked), this);
}

// Removing a pending idle keeps its callback from running on a destroyed object; the last menu
// built is destroyed with it.
DrivesMenu::~DrivesMenu() {
  if (idle_) g_source_remove(idle_);
  if (menu_) gtk_widget_destroy(menu_);
}

void DrivesMenu::later(void (DrivesMenu::*command)()) {
  // The commands run dialogs of their own; started from the item's handler,
  // they would take key presses while the menu still holds the pointer and
  // keyboard. They start once the menu is gone.
  pending_ = command;
  // A second choice before the idle has run only replaces pending_: one idle source is enough, and
  // the latest command wins.
  if (idle_) return;
  idle_ = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* menu = static_cast<DrivesMenu*>(self);
        // Cleared before the command runs, so a command that calls later() itself gets a new idle
        // instead of being dropped.
        menu->idle_ = 0;
        if (menu->pending_) menu->guarded(std::exchange(menu->pending_, nullptr));
        return G_SOURCE_REMOVE;
      },
      this);
}

void DrivesMenu::onClicked(GtkButton*, gpointer self) { static_cast<DrivesMenu*>(self)->popup(); }

void DrivesMenu::popup() {
  // Only one menu exists at a time; the previous one is destroyed before the new one is built.
  if (menu_) gtk_widget_destroy(menu_);
  // Not attached to the button: a menu of its own is a window the
  // accessibility bus lists, so its items can be reached by name.
  menu_ = gtk_menu_new();
  // With nothing selected this is empty, the type is empty too, and only Refresh List and New stay
  // sensitive.
  const std::string selected = DrivesPanel::plainDescription(panel_.selected());
  const std::string type = descriptionValue(selected, "type");
  const bool device = oneOf(type, {"drive", "partition", "floppy", "file"});
  const bool virtualDriver = oneOf(type, {"range", "jbod", "raid0", "raid5"});
  // Turns a member pointer into an item action that defers the command through later().
  auto run = [this](void (DrivesMenu::*command)()) { return [this, command] { later(command); }; };

  addItem(menu_, N_("_Information"), !selected.empty(), run(&DrivesMenu::information));
  addItem(menu_, N_("_Refresh List"), true, run(&DrivesMenu::refreshList));
  addMenuSeparator(menu_);
  addItem(menu_, N_("Save Raw Data"), device || virtualDriver, run(&DrivesMenu::saveRawData));
  addItem(menu_, N_("Restore Raw Data"), device, run(&DrivesMenu::restoreRawData));
  addMenuSeparator(menu_);
  GtkWidget* drivers = gtk_menu_item_new_with_mnemonic(_("_Software Drivers"));
  GtkWidget* driversMenu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(drivers), driversMenu);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), drivers);
  addItem(driversMenu, N_("_New"), true, run(&DrivesMenu::newDriver));
  // Edit and Remove apply only to rows carrying the custom key.
  addItem(driversMenu, N_("_Edit"), isCustom(selected), run(&DrivesMenu::editDriver));
  addItem(driversMenu, N_("_Remove"), isCustom(selected), run(&DrivesMenu::removeDriver));
  addItem(menu_, N_("Create Directory"), oneOf(type, {"partition", "floppy", "directory", "share"}),
          run(&DrivesMenu::createDirectory));
  gtk_widget_show_all(menu_);
  gtk_menu_popup_at_pointer(GTK_MENU(menu_), nullptr);
}

void DrivesMenu::guarded(void (DrivesMenu::*command)()) {
  // GTK calls the menu from C: nothing may leave this frame by exception.
  try {
    (this->*command)();
  } catch (const InterruptedException&) {
    // An interruption is logged only; the user gets no message.
    DebugLog() << "MainFrame(850)" << "\n";
  } catch (const std::exception& failure) {
    DebugLog() << "MainFrame(853): " << failure.what() << "\n" << std::flush;
    state_.ui.error(_("Exception: ") + escapeMarkup(failure.what()));
  } catch (...) {
    DebugLog() << "MainFrame(856)" << "\n" << std::flush;
    state_.ui.error(_("Unknown exception"));
  }
}

void DrivesMenu::information() { showDriveInformation(state_.ui, panel_.selected()); }

// Keeps the panel's current top-level rows except the custom ones and appends
// state_.virtualDrivers, so the drivers show as changed without asking the drives again.
void DrivesMenu::showDrivers(const std::string& selectId) {
  std::vector<std::string> list;
  for (const std::string& line : panel_.list())
    if (!isCustom(line)) list.push_back(line);
  list.insert(list.end(), state_.virtualDrivers.begin(), state_.virtualDrivers.end());
  panel_.setList(std::move(list));
  if (!selectId.empty()) panel_.selectById(selectId);
}

// Remembers the selected row by its id path and opens the ancestors again after the rebuild; when
// the path is gone, selectByPath fails and no row is chosen for it.
void DrivesMenu::refreshList() {
  const std::string path = panel_.selectedPath();
  panel_.setList(drivesTopLevel(state_));
  panel_.selectByPath(path);
}

void DrivesMenu::saveRawData() {
  saveRawDataCommand(state_, window_, DrivesPanel::plainDescription(panel_.selected()));
}

void DrivesMenu::restoreRawData() {
  restoreRawDataCommand(state_, window_, DrivesPanel::plainDescription(panel_.selected()));
}

// For types other than partition and floppy, the id itself is used as the folder.
void DrivesMenu::createDirectory() {
  const std::string selected = DrivesPanel::plainDescription(panel_.selected());
  const std::string type = descriptionValue(selected, "type");
  const std::string id = descriptionValue(selected, "id");
  std::string folder = id;
  if (type == "partition" || type == "floppy") {
    // A device node holds no folders: its file system does, where it is mounted.
    folder.clear();
    // Takes the first mount entry whose device is exactly the id.
    for (const MountEntry& mount : mountsOf(id, systemSourceRoots()))
      if (mount.device == id) {
        folder = mount.mountPoint;
        break;
      }
    if (folder.empty()) {
      state_.ui.error(formatText(_("%1 is not mounted: there is no folder to create a directory in."),
                                 escapeMarkup(id)));
      return;
    }
  }
  // A new directory is a write into that file system: never into the Source's.
  std::string why;
  if (writesToCurrentSource(state_.analyzer, state_.virtualDrivers, folder, why)) {
    state_.ui.error(formatText(_("%1 is on the Source: a directory made there would change the data being "
                                 "recovered."),
                               escapeMarkup(folder)) +
                    "\n" + escapeMarkup(why));
    return;
  }
  std::string name;
  // Returns false when the dialog is cancelled; directoryNameError checks the name before it is
  // accepted.
  if (!askText(window_, _("Create Directory"), name, _("Name"), std::string(), directoryNameError)) return;
  const std::string path = joinPath(folder, name);
  // 0755 is asked for; the process umask can still narrow it.
  if (::mkdir(path.c_str(), 0755) != 0) {
    state_.ui.error(formatText(_("Cannot create the directory %1:\n%2"), escapeMarkup(path),
                               escapeMarkup(std::strerror(errno))));
    return;
  }
  // Lists the selected row's children again so the new directory appears under it.
  panel_.refreshSelectedChildren();
}

void DrivesMenu::newDriver() {
  // An empty description opens the editor for a new driver; an empty result means it was cancelled
  // and nothing changes.
  const std::string made = runDriverEditor(state_, window_, std::string());
  if (made.empty()) return;
  state_.virtualDrivers.push_back(made);
  showDrivers(descriptionValue(made, "id"));
}

// Only the first entry with the result's id is replaced; when no entry has that id, the result is
// appended.
void DrivesMenu::editDriver() {
  const std::string selected = DrivesPanel::plainDescription(panel_.selected());
  const std::string made = runDriverEditor(state_, window_, selected);
  if (made.empty()) return;
  const std::string id = descriptionValue(made, "id");
  bool replaced = false;
  for (std::string& line : state_.virtualDrivers)
    if (!replaced && descriptionValue(line, "id") == id) {
      line = made;
      replaced = true;
    }
  if (!replaced) state_.virtualDrivers.push_back(made);
  showDrivers(id);
}

void DrivesMenu::removeDriver() {
  const std::string id = descriptionValue(DrivesPanel::plainDescription(panel_.selected()), "id");
  for (auto line = state_.virtualDrivers.begin(); line != state_.virtualDrivers.end(); ++line)
    if (descriptionValue(*line, "id") == id) {
      // Erasing invalidates the iterator, so the loop stops here and only the first match is
      // removed.
      state_.virtualDrivers.erase(line);
      break;
    }
  // The list is rebuilt with no id, so nothing is selected for it.
  showDrivers(std::string());
}

}  // namespace gtk
