// The main window's tool bar and menu bar.
#include <gdk/gdkkeysyms.h>

#include "gtk/MainFrame.h"
#include "gtk/Stock.h"
#include "main/Intl.h"

namespace gtk {

namespace {

// Pixel size of every tool bar image.
constexpr int kToolIconSize = 24;

// Translates the label here, so callers pass N_-marked text; returns the submenu, not the bar
// item, so items go into the submenu.
GtkWidget* addMenu(GtkWidget* menuBar, const char* label) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(_(label));
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(menuBar), item);
  return menu;
}

// The separator is appended at the current end, so the order of calls sets its place.
void addSeparator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

}  // namespace

GtkToolItem* MainFrame::addToolButton(GtkWidget* toolBar, const char* image, const char* tooltip, const char* name,
                                      void (MainFrame::*action)()) {
  // The tooltip text is also the button label, which GTK_TOOLBAR_ICONS below keeps hidden, so the
  // tooltip carries the name.
  GtkToolItem* button = gtk_tool_button_new(imageWidget(image, kToolIconSize), _(tooltip));
  gtk_widget_set_tooltip_text(GTK_WIDGET(button), _(tooltip));
  // The Command from command() is the signal's data and reaches onCommand, so it must live as long
  // as the button.
  g_signal_connect(button, "clicked", G_CALLBACK(onCommand), command(name, action));
  gtk_toolbar_insert(GTK_TOOLBAR(toolBar), button, -1);
  return button;
}

// No overflow arrow: a button that does not fit is not offered in a menu.
GtkWidget* MainFrame::buildToolBar() {
  GtkWidget* toolBar = gtk_toolbar_new();
  gtk_toolbar_set_style(GTK_TOOLBAR(toolBar), GTK_TOOLBAR_ICONS);
  gtk_toolbar_set_show_arrow(GTK_TOOLBAR(toolBar), FALSE);
  addToolButton(toolBar, "ToolWizard.png", N_("Wizard"), "Wizard", &MainFrame::wizard);
  // The Recover, Find File and View File buttons are kept in browserWidgets_ with their matching
  // menu items, so they can be handled as one group; Wizard, Clone and Help are not.
  browserWidgets_.push_back(
      GTK_WIDGET(addToolButton(toolBar, "ToolRecover.png", N_("Recover"), "Recover", &MainFrame::recover)));
  browserWidgets_.push_back(
      GTK_WIDGET(addToolButton(toolBar, "ToolFind.png", N_("Find File"), "Find File", &MainFrame::findFile)));
  browserWidgets_.push_back(
      GTK_WIDGET(addToolButton(toolBar, "ToolViewFile.png", N_("View File"), "View File", &MainFrame::viewFile)));
  addToolButton(toolBar, "ToolClone.png", N_("Clone"), "Clone", &MainFrame::cloneCommand);
  // Same command name as the Help menu's F1 Help item, so both reach helpCommand under one name.
  addToolButton(toolBar, "ToolHelp.png", N_("Help"), "F1 Help", &MainFrame::helpCommand);
  return toolBar;
}

// The label is used untranslated, so callers pass text already run through _() or stockLabel.
GtkWidget* MainFrame::addMenuItem(GtkWidget* menu, const std::string& label, const char* name,
                                  void (MainFrame::*action)(), guint key, GdkModifierType modifiers) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label.c_str());
  g_signal_connect(item, "activate", G_CALLBACK(onCommand), command(name, action));
  // Only a nonzero key gets an accelerator; accelerators_ must already hold the group when this
  // runs. GTK_ACCEL_VISIBLE shows the shortcut beside the label.
  if (key) gtk_widget_add_accelerator(item, "activate", accelerators_, key, modifiers, GTK_ACCEL_VISIBLE);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

GtkWidget* MainFrame::buildMenuBar() {
  GtkWidget* menuBar = gtk_menu_bar_new();
  // Letters are reused with different modifiers: Ctrl+S is Save Scan while Alt+S is Filter Files
  // by Status, and Ctrl+P is Select Partition while Alt+P is Properties.
  const auto ctrl = GDK_CONTROL_MASK;
  const auto alt = GDK_MOD1_MASK;

  GtkWidget* file = addMenu(menuBar, N_("_File"));
  addMenuItem(file, _("_Wizard"), "Wizard", &MainFrame::wizard, GDK_KEY_w, ctrl);
  addSeparator(file);
  addMenuItem(file, stockLabel("gtk-preferences"), "Preferences", &MainFrame::preferences);
  addSeparator(file);
  addMenuItem(file, stockLabel("gtk-quit"), "Quit", &MainFrame::quit, GDK_KEY_q, ctrl);

  GtkWidget* options = addMenu(menuBar, N_("_Options"));
  // Kept in its own field, apart from browserWidgets_, so it can be switched alone.
  selectPartitionItem_ =
      addMenuItem(options, _("Select _Partition"), "Select Partition", &MainFrame::selectPartition, GDK_KEY_p, ctrl);
  browserWidgets_.push_back(addMenuItem(options, _("_Recover"), "Recover", &MainFrame::recover, GDK_KEY_r, ctrl));
  addSeparator(options);
  // Save Scan and Save Debug are also kept in their own fields.
  saveScanItem_ = addMenuItem(options, _("_Save Scan"), "Save Scan", &MainFrame::saveScanCommand, GDK_KEY_s, ctrl);
  saveDebugItem_ = addMenuItem(options, _("Save Debug"), "Save Debug", &MainFrame::saveDebugCommand, GDK_KEY_d, ctrl);

  GtkWidget* tools = addMenu(menuBar, N_("_Tools"));
  browserWidgets_.push_back(addMenuItem(tools, _("Find _File"), "Find File", &MainFrame::findFile, GDK_KEY_f, ctrl));
  browserWidgets_.push_back(
      addMenuItem(tools, _("Find _Next File"), "Find Next File", &MainFrame::findNextFile, GDK_KEY_n, ctrl));
  addSeparator(tools);
  browserWidgets_.push_back(addMenuItem(tools, _("Select Files by _Mask"), "Select Files by Mask",
                                        &MainFrame::selectByMask, GDK_KEY_m, alt));
  addSeparator(tools);
  browserWidgets_.push_back(addMenuItem(tools, _("Filter Files by _Status"), "Filter Files by Status",
                                        &MainFrame::filterByStatus, GDK_KEY_s, alt));
  addSeparator(tools);
  browserWidgets_.push_back(addMenuItem(tools, _("_View File"), "View File", &MainFrame::viewFile, GDK_KEY_v, alt));
  addSeparator(tools);
  addMenuItem(tools, _("_Clone"), "Clone", &MainFrame::cloneCommand, GDK_KEY_c, alt);

  GtkWidget* report = addMenu(menuBar, N_("_Report"));
  browserWidgets_.push_back(addMenuItem(report, _("View File/Folder _Information"), "Information",
                                        &MainFrame::information, GDK_KEY_i, alt));
  browserWidgets_.push_back(
      addMenuItem(report, _("View File/Folder _List"), "List report", &MainFrame::listReport, GDK_KEY_l, alt));
  addSeparator(report);
  browserWidgets_.push_back(addMenuItem(report, _("View File/Folder _Properties"), "Properties",
                                        &MainFrame::properties, GDK_KEY_p, alt));
  browserWidgets_.push_back(addMenuItem(report, _("View _Address/LBA Map"), "Address/LBA map report",
                                        &MainFrame::addressMapReport, GDK_KEY_a, alt));

  GtkWidget* help = addMenu(menuBar, N_("_Help"));
  // GDK_KEY_F1 is nonzero, so F1 with no modifier becomes the item's accelerator.
  addMenuItem(help, _("_F1 Help"), "F1 Help", &MainFrame::helpCommand, GDK_KEY_F1, GdkModifierType(0));
  addMenuItem(help, _("Software _Support"), "Support", &MainFrame::supportCommand);
  addMenuItem(help, _("_About"), "About", &MainFrame::aboutCommand);
  return menuBar;
}

}  // namespace gtk
