#pragma once
// The drives panel's "_Advanced" button and its menu: information about the
// selected item, refreshing the list, saving and restoring raw data, creating
// a directory, and the virtual drivers with their editor.
#include <gtk/gtk.h>

#include <string>

#include "gtk/AppState.h"
#include "gtk/drives/DrivesPanel.h"

namespace gtk {

class DrivesMenu {
 public:
  DrivesMenu(AppState& state, DrivesPanel& panel, GtkWindow* window);
  ~DrivesMenu();
  DrivesMenu(const DrivesMenu&) = delete;
  DrivesMenu& operator=(const DrivesMenu&) = delete;

  // The "_Advanced" button; clicking it pops the menu up at the pointer. Owned
  // by whatever it is packed into, and not to outlive this object.
  GtkWidget* button() const { return button_; }

  void information();
  void refreshList();
  void saveRawData();
  void restoreRawData();
  void createDirectory();
  void newDriver();
  void editDriver();
  void removeDriver();

 private:
  static void onClicked(GtkButton* button, gpointer self);
  void popup();
  // Runs a menu command; an exception becomes an error message, as in the main window.
  void guarded(void (DrivesMenu::*command)());
  // Runs a command once the menu has closed.
  void later(void (DrivesMenu::*command)());
  // The devices part of the panel's list followed by the virtual drivers.
  void showDrivers(const std::string& selectId);

  AppState& state_;
  DrivesPanel& panel_;
  GtkWindow* window_;
  GtkWidget* button_;
  GtkWidget* menu_ = nullptr;
  guint idle_ = 0;
  void (DrivesMenu::*pending_)() = nullptr;
};

// The top level of the drives panel: the devices and roots, then the virtual drivers.
std::vector<std::string> drivesTopLevel(AppState& state);

// The information message about an item ("No drive selected" for none).
void showDriveInformation(Interface& ui, const std::string& description);

}  // namespace gtk
